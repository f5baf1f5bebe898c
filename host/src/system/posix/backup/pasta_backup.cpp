#include "backup/pasta_backup.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace quadrel::backup {
namespace {

// Absolute, and no "." or ".." on the way: a real path has neither, and
// either would leave the way it names.
bool caminho_aceitavel(const std::string& real) {
    if (real.empty() || real.front() != '/' || real.find('\0') != std::string::npos) return false;
    std::size_t inicio = 1;
    while (inicio < real.size()) {
        std::size_t fim = real.find('/', inicio);
        if (fim == std::string::npos) fim = real.size();
        const std::string_view nome(real.data() + inicio, fim - inicio);
        if (nome == "." || nome == "..") return false;
        inicio = fim + 1;
    }
    return true;
}

}  // namespace

Descritor abrir_pasta_passo_a_passo(const std::string& real) {
    if (!caminho_aceitavel(real)) return Descritor();
    Descritor atual(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::size_t inicio = 1;
    while (atual.valido() && inicio < real.size()) {
        std::size_t fim = real.find('/', inicio);
        if (fim == std::string::npos) fim = real.size();
        const std::string nome = real.substr(inicio, fim - inicio);
        inicio = fim + 1;
        if (nome.empty()) continue;
        atual = Descritor(::openat(atual.get(), nome.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    return atual;
}

Descritor abrir_pasta_escolhida(const std::string& real) {
    if (!caminho_aceitavel(real)) return Descritor();
    open_how como{};
    como.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    // No link anywhere on the way, the folder's own name included: the real
    // path was taken with every link resolved, so one found now was put
    // there since.
    como.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const long fd = ::syscall(SYS_openat2, AT_FDCWD, real.c_str(), &como, sizeof como);
    if (fd >= 0) return Descritor(static_cast<int>(fd));
    if (errno == ENOSYS) return abrir_pasta_passo_a_passo(real);
    return Descritor();
}

std::string caminho_para_o_gerenciador(const std::string& real) { return real; }

}  // namespace quadrel::backup
