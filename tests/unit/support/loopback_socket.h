// The few socket calls the loopback test servers and clients make, one
// interface over POSIX sockets (loopback_socket_posix.cpp) and Winsock
// (loopback_socket_win32.cpp). Every address is 127.0.0.1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

namespace quadrel::testing::loopback {

// A POSIX descriptor or a Winsock SOCKET.
using Socket = std::intptr_t;
inline constexpr Socket NO_SOCKET = -1;

// A TCP socket listening at a port the system chose (written to port);
// throws std::runtime_error when there is none.
Socket listen(int backlog, int& port);
// A TCP socket bound to a port the system chose but not listening: nothing
// else can take the port, and connections to it are refused.
Socket bind_only(int& port);
// A connected pair: writing a byte to one end wakes whoever waits on the other.
std::pair<Socket, Socket> wake_pair();
// The next pending connection, non-blocking; NO_SOCKET when there is none.
Socket accept(Socket listener);
// Starts connecting a non-blocking socket to the port.
Socket start_connect(int port);

enum class Wait { Ready, Stopped, Closed, TimedOut };
// Waits until the socket can be read (or written, when writing), or the stop
// socket can be read (Stopped), or the socket reports a hang-up or an error
// (Closed), or timeout_ms passes (negative: no limit).
Wait wait(Socket socket, bool writing, Socket stop, int timeout_ms = -1);

// Bytes moved; 0 from receive when the peer has closed; -1 when nothing
// could move yet (try again after a wait); -2 on an error.
long receive(Socket socket, char* buffer, std::size_t size);
long send(Socket socket, const char* bytes, std::size_t size);

// Makes the close that follows a reset instead of an orderly end.
void reset_on_close(Socket socket);
void close(Socket socket);

}  // namespace quadrel::testing::loopback
