#include "downloads/reserva.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace quadrel {

const char SEPARADOR_DE_PASTA = '/';

Reserva reservar_nome(const std::string& caminho) {
    // O_EXCL: the name is ours only if nobody had it, not even a download
    // that started a moment ago.
    int fd = ::open(caminho.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd >= 0) {
        ::close(fd);
        return Reserva::Feita;
    }
    return errno == EEXIST ? Reserva::Ocupada : Reserva::Falhou;
}

void devolver_reserva(const std::string& caminho) {
    struct stat estado {};
    if (!caminho.empty() && ::lstat(caminho.c_str(), &estado) == 0 && S_ISREG(estado.st_mode) && estado.st_size == 0)
        ::unlink(caminho.c_str());
}

}  // namespace quadrel
