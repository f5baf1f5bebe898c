#include "backup/pasta_destino.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "backup/erro_sistema.h"
#include "backup/mensagens.h"

namespace quadrel::backup {
namespace {

// O_NOFOLLOW: a link put in place after the check is refused by the system
// instead of being followed out of the folder.
int abrir_subpasta(int pasta, const std::string& nome) {
    return ::openat(pasta, nome.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

}  // namespace

Result<Destino> localizar_destino(Descritor raiz, const std::vector<std::string>& nomes) {
    if (nomes.empty()) return Erro{CAMINHO_INVALIDO};
    Destino destino;
    destino.pasta = std::move(raiz);
    destino.nome = nomes.back();
    const std::size_t ultimo = nomes.size() - 1;
    std::size_t abertas = 0;  // folders of the way already entered
    for (std::size_t i = 0; i <= ultimo; ++i) {
        struct stat info {};
        if (::fstatat(destino.pasta.get(), nomes[i].c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) destino.erro = errno;
            break;
        }
        if (S_ISLNK(info.st_mode)) return Erro{CAMINHO_INVALIDO};
        if (i == ultimo) {
            if (S_ISDIR(info.st_mode))
                destino.erro = EISDIR;
            else
                destino.arquivo_existe = S_ISREG(info.st_mode);
            break;
        }
        if (!S_ISDIR(info.st_mode)) {
            destino.erro = ENOTDIR;
            break;
        }
        Descritor proxima(abrir_subpasta(destino.pasta.get(), nomes[i]));
        if (!proxima.valido()) {
            destino.erro = errno;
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
        if (::mkdirat(destino.pasta.get(), nome.c_str(), 0777) != 0 && errno != EEXIST)
            return erro_do_sistema(errno);
        // EEXIST is fine when it is a folder (someone made it meanwhile);
        // anything else there fails to open as one, with the system's reason.
        Descritor proxima(abrir_subpasta(destino.pasta.get(), nome));
        if (!proxima.valido()) return erro_do_sistema(errno);
        destino.pasta = std::move(proxima);
    }
    destino.faltando.clear();
    return {};
}

}  // namespace quadrel::backup
