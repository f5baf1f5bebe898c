#include <windows.h>

#include "backup/erro_sistema.h"
#include "backup/mensagens.h"
#include "backup/pasta_destino.h"
#include "system/win32/backup/pasta.h"
#include "system/win32/util/texto_largo.h"

namespace quadrel::backup {
namespace {

bool inexistente(DWORD erro) { return erro == ERROR_FILE_NOT_FOUND || erro == ERROR_PATH_NOT_FOUND; }

}  // namespace

Result<Destino> localizar_destino(Descritor raiz, const std::vector<std::string>& nomes) {
    if (nomes.empty()) return Erro{CAMINHO_INVALIDO};
    Destino destino;
    destino.pasta = std::move(raiz);
    destino.nome = nomes.back();
    const std::size_t ultimo = nomes.size() - 1;
    std::size_t abertas = 0;  // folders of the way already entered
    for (std::size_t i = 0; i <= ultimo; ++i) {
        // The attributes of a link or junction itself, never of its target.
        const DWORD atributos = ::GetFileAttributesW(caminho_em(destino.pasta.get(), nomes[i]).c_str());
        if (atributos == INVALID_FILE_ATTRIBUTES) {
            const DWORD erro = ::GetLastError();
            if (!inexistente(erro)) destino.erro = static_cast<int>(erro);
            break;
        }
        if (atributos & FILE_ATTRIBUTE_REPARSE_POINT) return Erro{CAMINHO_INVALIDO};
        if (i == ultimo) {
            if (atributos & FILE_ATTRIBUTE_DIRECTORY)
                destino.erro = ERROR_ACCESS_DENIED;
            else
                destino.arquivo_existe = true;
            break;
        }
        if (!(atributos & FILE_ATTRIBUTE_DIRECTORY)) {
            destino.erro = ERROR_PATH_NOT_FOUND;
            break;
        }
        Descritor proxima = descritor_de(abrir_subpasta(destino.pasta.get(), nomes[i]));
        if (!proxima.valido()) {
            const DWORD erro = ::GetLastError();
            // Swapped for a link or junction since it was looked at.
            if (erro == ERROR_REPARSE_TAG_INVALID) return Erro{CAMINHO_INVALIDO};
            destino.erro = static_cast<int>(erro);
            break;
        }
        destino.pasta = std::move(proxima);
        ++abertas;
    }
    if (destino.erro == 0)
        destino.faltando.assign(nomes.begin() + static_cast<std::ptrdiff_t>(abertas),
                                nomes.begin() + static_cast<std::ptrdiff_t>(ultimo));
    return destino;
}

Status criar_pastas(Destino& destino) {
    for (const auto& nome : destino.faltando) {
        if (!::CreateDirectoryW(caminho_em(destino.pasta.get(), nome).c_str(), nullptr) &&
            ::GetLastError() != ERROR_ALREADY_EXISTS)
            return erro_do_sistema(static_cast<int>(::GetLastError()));
        // Already there is fine when it is a plain folder (someone made it
        // meanwhile); a file there is the system's "already exists", and a
        // link or junction is refused like any other below the folder.
        Descritor proxima = descritor_de(abrir_subpasta(destino.pasta.get(), nome));
        if (!proxima.valido()) {
            const DWORD erro = ::GetLastError();
            if (erro == ERROR_REPARSE_TAG_INVALID) return Erro{CAMINHO_INVALIDO};
            return erro_do_sistema(static_cast<int>(erro == ERROR_DIRECTORY ? ERROR_ALREADY_EXISTS : erro));
        }
        destino.pasta = std::move(proxima);
    }
    destino.faltando.clear();
    return {};
}

}  // namespace quadrel::backup
