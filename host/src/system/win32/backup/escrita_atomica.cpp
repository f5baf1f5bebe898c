#include <windows.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "backup/erro_sistema.h"
#include "backup/escrita_atomica.h"
#include "backup/temporarios.h"
#include "system/win32/backup/pasta.h"
#include "system/win32/util/handle.h"
#include "system/win32/util/texto_largo.h"

namespace quadrel::backup {
namespace {

constexpr int TENTATIVAS_DE_NOME = 16;

Erro erro_atual() { return erro_do_sistema(static_cast<int>(::GetLastError())); }

// The temporary file until it has been moved into place: closed and removed
// on every other way out.
class Temporario {
public:
    Temporario(KernelHandle handle, std::wstring caminho) : handle_(std::move(handle)), caminho_(std::move(caminho)) {}
    Temporario(const Temporario&) = delete;
    Temporario& operator=(const Temporario&) = delete;
    ~Temporario() {
        fechar();
        if (!movido_) ::DeleteFileW(caminho_.c_str());
    }
    HANDLE handle() const { return handle_.get(); }
    const std::wstring& caminho() const { return caminho_; }
    bool fechar() { return handle_.close(); }
    void movido() { movido_ = true; }

private:
    KernelHandle handle_;
    std::wstring caminho_;
    bool movido_ = false;
};

bool escrever_tudo(HANDLE arquivo, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD pedaco = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), DWORD{1} << 30));
        DWORD escritos = 0;
        if (!::WriteFile(arquivo, bytes.data(), pedaco, &escritos, nullptr)) return false;
        if (escritos == 0) {
            ::SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        bytes.remove_prefix(escritos);
    }
    return true;
}

}  // namespace

// Windows keeps no permission bits: the file's security comes from its
// folder, and MoveFileExW gives the new file the name and nothing else.
Status substituir_arquivo(int pasta, const std::string& nome, std::string_view bytes) {
    const std::wstring alvo = caminho_em(pasta, nome);
    const DWORD atributos = ::GetFileAttributesW(alvo.c_str());
    if (atributos != INVALID_FILE_ATTRIBUTES) {
        if (atributos & FILE_ATTRIBUTE_DIRECTORY) return erro_do_sistema(ERROR_ACCESS_DENIED);
    } else if (const DWORD erro = ::GetLastError(); erro != ERROR_FILE_NOT_FOUND) {
        return erro_do_sistema(static_cast<int>(erro));
    }

    // Leftovers of a write that was killed take room the new one may need.
    remover_temporarios_abandonados(pasta, nome);

    std::optional<Temporario> temporario;
    for (int tentativa = 0; tentativa < TENTATIVAS_DE_NOME && !temporario; ++tentativa) {
        std::wstring caminho = caminho_em(pasta, nome_temporario(nome));
        // No sharing: nothing else reads or writes it while it is filled.
        KernelHandle handle(
            ::CreateFileW(caminho.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (handle)
            temporario.emplace(std::move(handle), std::move(caminho));
        else if (::GetLastError() != ERROR_FILE_EXISTS && ::GetLastError() != ERROR_ALREADY_EXISTS)
            return erro_atual();
    }
    if (!temporario) return erro_do_sistema(ERROR_FILE_EXISTS);

    if (!escrever_tudo(temporario->handle(), bytes)) return erro_atual();
    // The data must be on disk before the name points at it, or a crash just
    // after the move could leave an empty file under the target's name.
    if (!::FlushFileBuffers(temporario->handle())) return erro_atual();
    if (!temporario->fechar()) return erro_atual();

    // WRITE_THROUGH: the call returns once the move itself is on disk. A
    // target another program holds open without sharing it fails here, with
    // the system's reason, and stays as it was.
    if (!::MoveFileExW(temporario->caminho().c_str(), alvo.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return erro_atual();
    temporario->movido();
    return {};
}

}  // namespace quadrel::backup
