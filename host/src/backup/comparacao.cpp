#include "backup/comparacao.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "util/descritor.h"

namespace quadrel::backup {

bool conteudo_igual(int pasta, const std::string& nome, std::string_view bytes) {
    // O_NONBLOCK: a FIFO put there must not hang the task; O_NOFOLLOW: a link
    // is never the target.
    Descritor arquivo(::openat(pasta, nome.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!arquivo.valido()) return false;
    struct stat info {};
    if (::fstat(arquivo.get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    // Different lengths cannot hold the same bytes: no need to read.
    if (static_cast<unsigned long long>(info.st_size) != bytes.size()) return false;
#ifdef POSIX_FADV_SEQUENTIAL
    ::posix_fadvise(arquivo.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
#endif

    // Compared a piece at a time rather than read whole: a large backup file
    // then costs no second copy of itself in memory.
    std::vector<char> pedaco(std::min<std::size_t>(bytes.size() + 1, std::size_t{1} << 20));
    std::size_t lidos = 0;
    for (;;) {
        ssize_t n = ::read(arquivo.get(), pedaco.data(), pedaco.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return lidos == bytes.size();
        const auto tamanho = static_cast<std::size_t>(n);
        if (tamanho > bytes.size() - lidos) return false;  // grew since fstat
        if (std::memcmp(pedaco.data(), bytes.data() + lidos, tamanho) != 0) return false;
        lidos += tamanho;
    }
}

}  // namespace quadrel::backup
