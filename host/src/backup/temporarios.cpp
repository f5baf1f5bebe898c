#include "backup/temporarios.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string_view>
#include <vector>

namespace quadrel::backup {
namespace {

constexpr std::string_view SUFIXO = ".tmp";

// FNV-1a: the mark must be the same in every process and every build, since
// the leftovers to be recognised may come from an earlier run.
std::uint64_t marca(const std::string& nome) {
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : nome) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

std::string prefixo(const std::string& nome_alvo) {
    char texto[40];
    std::snprintf(texto, sizeof texto, ".quadrel-%016llx-", static_cast<unsigned long long>(marca(nome_alvo)));
    return texto;
}

std::uint64_t semente_do_processo() {
    std::random_device aleatorio;
    return (std::uint64_t{aleatorio()} << 32) ^ aleatorio() ^ static_cast<std::uint64_t>(::getpid());
}

}  // namespace

std::string nome_temporario(const std::string& nome_alvo) {
    static const std::uint64_t semente = semente_do_processo();
    static std::atomic<std::uint64_t> contador{0};
    char unico[40];
    std::snprintf(unico, sizeof unico, "%016llx%08llx", static_cast<unsigned long long>(semente),
                  static_cast<unsigned long long>(contador.fetch_add(1) & 0xffffffffu));
    return prefixo(nome_alvo) + unico + std::string(SUFIXO);
}

void remover_temporarios_abandonados(int pasta, const std::string& nome_alvo) {
    // A descriptor of its own, so that reading the folder shares no offset
    // with the caller's.
    int fd = ::openat(pasta, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    DIR* leitura = ::fdopendir(fd);
    if (!leitura) {
        ::close(fd);
        return;
    }
    const std::string inicio = prefixo(nome_alvo);
    std::vector<std::string> sobras;
    while (dirent* entrada = ::readdir(leitura)) {
        std::string_view nome(entrada->d_name);
        if (nome.size() > inicio.size() + SUFIXO.size() && nome.substr(0, inicio.size()) == inicio &&
            nome.substr(nome.size() - SUFIXO.size()) == SUFIXO)
            sobras.emplace_back(nome);
    }
    for (const auto& sobra : sobras) ::unlinkat(::dirfd(leitura), sobra.c_str(), 0);
    ::closedir(leitura);
}

}  // namespace quadrel::backup
