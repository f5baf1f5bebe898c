#include "backup/abertura_comparacao.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace quadrel::backup {

// O_NONBLOCK: a FIFO put there must not hang the task; O_NOFOLLOW: a link
// is never the target.
Descritor abrir_com_tamanho(int pasta, const std::string& nome, std::size_t tamanho) {
    Descritor arquivo(::openat(pasta, nome.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!arquivo.valido()) return arquivo;
    struct stat info {};
    // Different lengths cannot hold the same bytes: no need to read.
    if (::fstat(arquivo.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<unsigned long long>(info.st_size) != tamanho)
        return Descritor();
#ifdef POSIX_FADV_SEQUENTIAL
    ::posix_fadvise(arquivo.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
    return arquivo;
}

}  // namespace quadrel::backup
