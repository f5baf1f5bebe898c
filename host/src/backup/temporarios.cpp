#include "backup/temporarios.h"

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <random>

namespace quadrel::backup {
namespace {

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

std::uint64_t semente_do_processo() {
    std::random_device aleatorio;
    return (std::uint64_t{aleatorio()} << 32) ^ aleatorio() ^ static_cast<std::uint64_t>(::getpid());
}

}  // namespace

std::string prefixo_temporario(const std::string& nome_alvo) {
    char texto[40];
    std::snprintf(texto, sizeof texto, ".quadrel-%016llx-", static_cast<unsigned long long>(marca(nome_alvo)));
    return texto;
}

std::string nome_temporario(const std::string& nome_alvo) {
    static const std::uint64_t semente = semente_do_processo();
    static std::atomic<std::uint64_t> contador{0};
    char unico[40];
    std::snprintf(unico, sizeof unico, "%016llx%08llx", static_cast<unsigned long long>(semente),
                  static_cast<unsigned long long>(contador.fetch_add(1) & 0xffffffffu));
    return prefixo_temporario(nome_alvo) + unico + std::string(SUFIXO_TEMPORARIO);
}

}  // namespace quadrel::backup
