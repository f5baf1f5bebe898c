/*
 * Opens TCP sockets on the loopback interface and waits on them with poll, so a test thread can
 * serve or call a port without hanging when told to stop. Listening and bind-only sockets come
 * from one helper that lets the system choose the port and reports it. A wait watches its socket
 * together with one end of a wake pair, and a byte written to the other end interrupts it. Failed
 * setup throws; later failures come back as return values.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "support/loopback_socket.h"

namespace quadrel::testing::loopback {
namespace {

sockaddr_in loopback_address(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    return address;
}

int bound_socket(int& port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Port 0 asks the system for a free port; getsockname then overwrites address with the real
    // one, which is what port receives.
    sockaddr_in address = loopback_address(0);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0) ::close(fd);
        throw std::runtime_error("no loopback port");
    }
    port = ntohs(address.sin_port);
    return fd;
}

}  // namespace

Socket listen(int backlog, int& port) {
    int fd = bound_socket(port);
    if (::listen(fd, backlog) != 0) {
        ::close(fd);
        throw std::runtime_error("loopback listen failed");
    }
    return fd;
}

Socket bind_only(int& port) { return bound_socket(port); }

std::pair<Socket, Socket> wake_pair() {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends) != 0)
        throw std::runtime_error("socketpair");
    return {ends[0], ends[1]};
}

Socket accept(Socket listener) {
    // Linux does not pass the listener's flags on to accepted sockets, so both are requested here.
    int fd = ::accept4(static_cast<int>(listener), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    return fd < 0 ? NO_SOCKET : fd;
}

Socket start_connect(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) throw std::runtime_error("socket");
    // A non-blocking connect usually returns before the handshake ends, so its result is not
    // examined here; a refusal shows in a later wait or transfer.
    sockaddr_in address = loopback_address(port);
    ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    return fd;
}

Wait wait(Socket socket, bool writing, Socket stop, int timeout_ms) {
    const short events = writing ? POLLOUT : POLLIN;
    pollfd fds[2] = {{static_cast<int>(socket), events, 0}, {static_cast<int>(stop), POLLIN, 0}};
    for (;;) {
        int n = ::poll(fds, stop == NO_SOCKET ? 1 : 2, timeout_ms);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Wait::Closed;
        if (n == 0) return Wait::TimedOut;
        // The stop socket is tested first, so it wins when both are ready. Its byte stays unread,
        // so later waits on it also return Stopped.
        if (stop != NO_SOCKET && (fds[1].revents & POLLIN)) return Wait::Stopped;
        // Tested before the hang-up flags so remaining bytes are not lost: POLLIN with POLLHUP
        // gives Ready.
        if (fds[0].revents & events) return Wait::Ready;
        if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) return Wait::Closed;
    }
}

long receive(Socket socket, char* buffer, std::size_t size) {
    ssize_t n = ::recv(static_cast<int>(socket), buffer, size, 0);
    if (n >= 0) return static_cast<long>(n);
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? -1 : -2;
}

long send(Socket socket, const char* bytes, std::size_t size) {
    // Without MSG_NOSIGNAL, sending to a closed peer would raise SIGPIPE and end the test process;
    // with it the call fails and gives -2.
    ssize_t n = ::send(static_cast<int>(socket), bytes, size, MSG_NOSIGNAL);
    if (n >= 0) return static_cast<long>(n);
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? -1 : -2;
}

void reset_on_close(Socket socket) {
    // Lingering switched on with zero seconds makes close drop unsent data and send a reset.
    linger abort_on_close{1, 0};
    ::setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_LINGER, &abort_on_close, sizeof abort_on_close);
}

void close(Socket socket) {
    if (socket != NO_SOCKET) ::close(static_cast<int>(socket));
}

}  // namespace quadrel::testing::loopback
