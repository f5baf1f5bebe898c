// An owned file descriptor, closed on every way out of a scope.
#pragma once

#include <unistd.h>

#include <utility>

namespace quadrel {

class Descritor {
public:
    Descritor() = default;
    explicit Descritor(int fd) : fd_(fd) {}
    Descritor(Descritor&& outro) noexcept : fd_(std::exchange(outro.fd_, -1)) {}
    Descritor& operator=(Descritor&& outro) noexcept {
        if (this != &outro) {
            fechar();
            fd_ = std::exchange(outro.fd_, -1);
        }
        return *this;
    }
    Descritor(const Descritor&) = delete;
    Descritor& operator=(const Descritor&) = delete;
    ~Descritor() { fechar(); }

    int get() const { return fd_; }
    bool valido() const { return fd_ >= 0; }

    // Closes now and reports close's own failure, which on some file systems
    // is where a failed write finally shows up.
    int fechar() {
        if (fd_ < 0) return 0;
        return ::close(std::exchange(fd_, -1));
    }

private:
    int fd_ = -1;
};

}  // namespace quadrel
