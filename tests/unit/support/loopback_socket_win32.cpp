/*
 * Provides the loopback sockets through Winsock, converting between the shared integer handle and
 * SOCKET at each call. Whichever function opens a socket first also starts Winsock, so callers
 * need no setup step. Non-blocking mode is a separate call here, made once a socket is accepted,
 * paired or about to connect. Waiting goes through WSAPoll, and transfers translate the Winsock
 * error into the -1 and -2 codes.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include <stdexcept>

#include "support/loopback_socket.h"

namespace quadrel::testing::loopback {
namespace {

// Winsock wants to be started once per process before its first call.
void start_winsock() {
    // A local static is initialised once even when several threads arrive together, and its result
    // is kept: after a failed start, every later call throws too.
    static const bool started = [] {
        WSADATA data;
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!started) throw std::runtime_error("WSAStartup failed");
}

sockaddr_in loopback_address(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<u_short>(port));
    return address;
}

// NO_SOCKET, being -1, converts to the same all-ones value as INVALID_SOCKET.
SOCKET as_socket(Socket s) { return static_cast<SOCKET>(s); }

void make_non_blocking(SOCKET s) {
    u_long on = 1;
    ::ioctlsocket(s, FIONBIO, &on);
}

SOCKET bound_socket(int& port) {
    // Has to precede the socket call, which fails while Winsock is not started.
    start_winsock();
    SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = loopback_address(0);
    int length = sizeof address;
    // Without it another socket could take the same port meanwhile.
    BOOL exclusive = TRUE;
    if (s == INVALID_SOCKET ||
        ::setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive), sizeof exclusive) !=
            0 ||
        ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (s != INVALID_SOCKET) ::closesocket(s);
        throw std::runtime_error("no loopback port");
    }
    port = ntohs(address.sin_port);
    return s;
}

bool would_block() {
    // The error is kept per thread and later Winsock calls can replace it, so ask straight after
    // the failed call.
    const int error = ::WSAGetLastError();
    return error == WSAEWOULDBLOCK || error == WSAEINTR;
}

}  // namespace

Socket listen(int backlog, int& port) {
    SOCKET s = bound_socket(port);
    if (::listen(s, backlog) != 0) {
        ::closesocket(s);
        throw std::runtime_error("loopback listen failed");
    }
    return static_cast<Socket>(s);
}

Socket bind_only(int& port) { return static_cast<Socket>(bound_socket(port)); }

// Windows has no socketpair: a loopback connection made and accepted here.
std::pair<Socket, Socket> wake_pair() {
    int port = 0;
    // The listener's backlog completes the connection before accept runs, so one thread can do
    // both halves in turn with blocking calls.
    SOCKET listener = as_socket(listen(1, port));
    SOCKET one = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = loopback_address(port);
    SOCKET other = INVALID_SOCKET;
    if (one != INVALID_SOCKET && ::connect(one, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        other = ::accept(listener, nullptr, nullptr);
    ::closesocket(listener);
    // A failed socket, connect or accept each leaves other invalid, so this one test covers all
    // three.
    if (other == INVALID_SOCKET) {
        if (one != INVALID_SOCKET) ::closesocket(one);
        throw std::runtime_error("no loopback socket pair");
    }
    // Done only after connecting: a non-blocking connect would report WSAEWOULDBLOCK, which the
    // test above would take for failure.
    make_non_blocking(one);
    make_non_blocking(other);
    return {static_cast<Socket>(one), static_cast<Socket>(other)};
}

Socket accept(Socket listener) {
    SOCKET s = ::accept(as_socket(listener), nullptr, nullptr);
    if (s == INVALID_SOCKET) return NO_SOCKET;
    make_non_blocking(s);
    return static_cast<Socket>(s);
}

Socket start_connect(int port) {
    // A client may run before any listener has been opened in this process, so it starts Winsock
    // itself.
    start_winsock();
    SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) throw std::runtime_error("socket");
    // Set before connect, so the call returns at once and the outcome is learned by waiting on the
    // socket.
    make_non_blocking(s);
    sockaddr_in address = loopback_address(port);
    ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    return static_cast<Socket>(s);
}

Wait wait(Socket socket, bool writing, Socket stop, int timeout_ms) {
    const SHORT events = writing ? POLLWRNORM : POLLRDNORM;
    WSAPOLLFD fds[2] = {{as_socket(socket), events, 0}, {as_socket(stop), POLLRDNORM, 0}};
    const int n = ::WSAPoll(fds, stop == NO_SOCKET ? 1 : 2, timeout_ms);
    if (n < 0) return Wait::Closed;
    if (n == 0) return Wait::TimedOut;
    // Stop takes precedence over a ready socket, and its byte is left unread for other waits to
    // see.
    if (stop != NO_SOCKET && (fds[1].revents & POLLRDNORM)) return Wait::Stopped;
    if (fds[0].revents & events) return Wait::Ready;
    // WSAPoll reported something, yet neither readiness test matched: what remains is a hang-up,
    // an error or an invalid handle.
    return Wait::Closed;
}

long receive(Socket socket, char* buffer, std::size_t size) {
    // Winsock takes lengths as int, so size must not exceed the range of int.
    const int n = ::recv(as_socket(socket), buffer, static_cast<int>(size), 0);
    if (n >= 0) return n;
    return would_block() ? -1 : -2;
}

long send(Socket socket, const char* bytes, std::size_t size) {
    const int n = ::send(as_socket(socket), bytes, static_cast<int>(size), 0);
    if (n >= 0) return n;
    return would_block() ? -1 : -2;
}

void reset_on_close(Socket socket) {
    // On with a zero timeout: closesocket then discards unsent data and resets the connection.
    linger abort_on_close{1, 0};
    ::setsockopt(as_socket(socket), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort_on_close),
                 sizeof abort_on_close);
}

void close(Socket socket) {
    if (socket != NO_SOCKET) ::closesocket(as_socket(socket));
}

}  // namespace quadrel::testing::loopback
