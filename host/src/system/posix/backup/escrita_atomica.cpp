#include "backup/escrita_atomica.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "backup/erro_sistema.h"
#include "backup/temporarios.h"
#include "util/descritor.h"
#include "util/escrita_arquivo.h"

namespace quadrel::backup {
namespace {

constexpr int TENTATIVAS_DE_NOME = 16;

}  // namespace

Status substituir_arquivo(int pasta, const std::string& nome, std::string_view bytes) {
    std::optional<mode_t> modo_anterior;
    struct stat anterior {};
    if (::fstatat(pasta, nome.c_str(), &anterior, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(anterior.st_mode)) return erro_do_sistema(EISDIR);
        // Only the read and write bits carry over: a backup file is data,
        // never a program, and never setuid, setgid or sticky.
        if (S_ISREG(anterior.st_mode)) modo_anterior = anterior.st_mode & 0666;
    } else if (errno != ENOENT) {
        return erro_do_sistema(errno);
    }

    // Leftovers of a write that was killed take room the new one may need.
    remover_temporarios_abandonados(pasta, nome);

    // Never more open than the old file while it is being filled.
    const mode_t modo_criacao = modo_anterior ? *modo_anterior : 0644;
    Descritor arquivo;
    std::optional<Temporario> temporario;
    for (int tentativa = 0; tentativa < TENTATIVAS_DE_NOME && !arquivo.valido(); ++tentativa) {
        std::string nome_tmp = nome_temporario(nome);
        arquivo = Descritor(
            ::openat(pasta, nome_tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, modo_criacao));
        if (arquivo.valido())
            temporario.emplace(pasta, std::move(nome_tmp));
        else if (errno != EEXIST)
            return erro_do_sistema(errno);
    }
    if (!arquivo.valido()) return erro_do_sistema(EEXIST);

    // The creation mode went through the umask; the old read and write bits
    // are restored as they were.
    if (modo_anterior && ::fchmod(arquivo.get(), *modo_anterior) != 0) return erro_do_sistema(errno);
    if (int erro = escrever_tudo(arquivo.get(), bytes.data(), bytes.size())) return erro_do_sistema(erro);
    // The data must be on disk before the name points at it, or a crash just
    // after the rename could leave an empty file under the target's name.
    if (::fsync(arquivo.get()) != 0) return erro_do_sistema(errno);
    if (arquivo.fechar() != 0) return erro_do_sistema(errno);

    if (::renameat(pasta, temporario->nome().c_str(), pasta, nome.c_str()) != 0) return erro_do_sistema(errno);
    temporario->renomeado();

    // The rename itself lives in the folder. Some file systems cannot flush a
    // folder (EINVAL); the file is already in place there, so that is no failure.
    if (::fsync(pasta) != 0 && errno != EINVAL) return erro_do_sistema(errno);
    return {};
}

}  // namespace quadrel::backup
