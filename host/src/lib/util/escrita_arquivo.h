// Pieces every replace-by-rename write needs: writing a whole buffer, and a
// temporary file that removes itself unless it was renamed into place.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string>
#include <utility>

namespace quadrel {

// Every byte, or the errno that stopped it. A write the system interrupts is
// repeated; one that accepts nothing would loop forever, so it is EIO.
inline int escrever_tudo(int fd, const void* dados, std::size_t tamanho) {
    const char* p = static_cast<const char*>(dados);
    while (tamanho > 0) {
        ssize_t n = ::write(fd, p, tamanho);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;
        p += n;
        tamanho -= static_cast<std::size_t>(n);
    }
    return 0;
}

// The temporary file until it has been renamed: removed on every other way out.
class Temporario {
public:
    Temporario(int pasta, std::string nome) : pasta_(pasta), nome_(std::move(nome)) {}
    Temporario(const Temporario&) = delete;
    Temporario& operator=(const Temporario&) = delete;
    ~Temporario() {
        if (!renomeado_) ::unlinkat(pasta_, nome_.c_str(), 0);
    }
    const std::string& nome() const { return nome_; }
    void renomeado() { renomeado_ = true; }

private:
    int pasta_;
    std::string nome_;
    bool renomeado_ = false;
};

}  // namespace quadrel
