/*
 * Resolves a folder to its real path, and reads and replaces small private files. A failed read,
 * or one over the limit, yields nullopt, never partial content. A write fills and flushes a
 * temporary file beside the target before renaming it over, so readers find either the old content
 * or the new.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "backup/pastas_escolhidas.h"
#include "util/descritor.h"
#include "util/escrita_arquivo.h"
#include "util/pasta_gravavel.h"

namespace quadrel::backup {
namespace {

// Makes the folder, and any missing one above it, for the user alone.
bool criar_pasta_privada(const std::string& pasta) {
    struct stat info {};
    if (::stat(pasta.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
    if (errno != ENOENT) return false;
    const std::string acima = pasta_de(pasta);
    // The recursion stops at a folder that exists, or where pasta_de returns its own argument.
    if (acima != pasta && !criar_pasta_privada(acima)) return false;
    // EEXIST means the name appeared after the stat; if it is no folder, the caller's O_DIRECTORY
    // open fails.
    return ::mkdir(pasta.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

std::string chave_da_raiz(const std::string& root) {
    // Trailing slashes go so that /a and /a// share one key; a lone / stays.
    std::string chave = root;
    while (chave.size() > 1 && chave.back() == '/') chave.pop_back();
    return chave;
}

std::optional<std::string> caminho_real_da_pasta(const std::string& caminho) {
    if (caminho.empty() || caminho.front() != '/' || caminho.find('\0') != std::string::npos) return std::nullopt;
    // Given a null buffer, realpath allocates the result with malloc, hence the free deleter.
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(caminho.c_str(), nullptr), &std::free);
    if (!real) return std::nullopt;
    struct stat info {};
    if (::stat(real.get(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
    return std::string(real.get());
}

std::optional<std::string> ler_arquivo_pequeno(const std::string& arquivo, std::size_t limite) {
    // Without O_NONBLOCK, opening a FIFO would wait for a writer before fstat could reject it.
    Descritor fd(::open(arquivo.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valido()) return std::nullopt;
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || static_cast<std::size_t>(info.st_size) > limite)
        return std::nullopt;
    std::string conteudo;
    char pedaco[16384];
    for (;;) {
        const ssize_t n = ::read(fd.get(), pedaco, sizeof pedaco);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) return conteudo;
        conteudo.append(pedaco, static_cast<std::size_t>(n));
        // It may have grown since fstat.
        if (conteudo.size() > limite) return std::nullopt;
    }
}

bool gravar_arquivo_privado(const std::string& arquivo, std::string_view conteudo) {
    const std::string pasta = pasta_de(arquivo);
    if (!criar_pasta_privada(pasta)) return false;
    Descritor dir(::open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valido()) return false;
    // Skips the folder and its separator: /a/b with folder /a starts at 3. For / the separator is
    // already counted.
    const std::string nome = arquivo.substr(pasta.size() + (pasta == "/" ? 0 : 1));
    const std::string nome_tmp = "." + nome + "." + std::to_string(::getpid()) + ".tmp";
    ::unlinkat(dir.get(), nome_tmp.c_str(), 0);
    // O_EXCL refuses an existing name, so a leftover from an earlier process with the same pid is
    // unlinked first.
    Descritor fd(::openat(dir.get(), nome_tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valido()) return false;
    Temporario temporario(dir.get(), nome_tmp);
    // The creation mode went through the umask, which may only have taken
    // bits away; said once more so the file is 0600 whatever it was.
    if (::fchmod(fd.get(), 0600) != 0) return false;
    if (escrever_tudo(fd.get(), conteudo.data(), conteudo.size()) != 0) return false;
    if (::fsync(fd.get()) != 0 || fd.fechar() != 0) return false;
    if (::renameat(dir.get(), nome_tmp.c_str(), dir.get(), nome.c_str()) != 0) return false;
    temporario.renomeado();
    ::fsync(dir.get());
    // The folder flush does not affect the result: the new content already stands under its name.
    return true;
}

}  // namespace quadrel::backup
