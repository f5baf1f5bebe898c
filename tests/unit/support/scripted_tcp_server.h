// A loopback TCP server that hands every accepted connection to a script the
// test writes, so HTTP can be answered properly, slowly, partly, wrongly or
// not at all. Every blocking step also wakes when the server stops, so no
// script outlives the test.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace quadrel::testing {

using Clock = std::chrono::steady_clock;

// What every connection of one server shares with the server.
struct ServerState {
    int stop_fd = -1;  // readable once the server stops
    std::mutex mutex;
    std::condition_variable changed;
    int connections = 0;
    std::vector<std::string> heads;
    std::optional<Clock::time_point> last_send;  // when the latest send began

    void record_head(std::string head) {
        {
            std::lock_guard lock(mutex);
            heads.push_back(std::move(head));
        }
        changed.notify_all();
    }
};

class ScriptedConnection {
public:
    ScriptedConnection(int fd, ServerState& state) : fd_(fd), state_(state) {}

    // Reads up to and including the blank line that ends a request head.
    // Empty when the peer closes or the server stops first.
    std::string read_head() {
        std::string head;
        char c;
        while (head.find("\r\n\r\n") == std::string::npos) {
            if (!wait_for(POLLIN)) return {};
            ssize_t n = ::recv(fd_, &c, 1, 0);
            if (n <= 0) {
                if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
                return {};
            }
            head.push_back(c);
        }
        state_.record_head(head);
        return head;
    }

    // False once the peer is gone or the server stops.
    bool send(std::string_view bytes) {
        {
            std::lock_guard lock(state_.mutex);
            state_.last_send = Clock::now();
        }
        while (!bytes.empty()) {
            if (!wait_for(POLLOUT)) return false;
            ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n < 0) {
                if (errno == EAGAIN || errno == EINTR) continue;
                return false;
            }
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

    // Keeps the connection open, reading and dropping whatever comes, until
    // the peer closes it or the server stops.
    void hold() {
        char buffer[4096];
        while (wait_for(POLLIN)) {
            ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return;
        }
    }

    // Ends the connection with a reset instead of an orderly close.
    void reset() {
        linger abort_on_close{1, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abort_on_close, sizeof abort_on_close);
    }

    ServerState& server() { return state_; }

private:
    // False when the server stops or the socket reports an error.
    bool wait_for(short events) {
        pollfd fds[2] = {{fd_, events, 0}, {state_.stop_fd, POLLIN, 0}};
        for (;;) {
            int n = ::poll(fds, 2, -1);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 || (fds[1].revents & POLLIN)) return false;
            if (fds[0].revents & events) return true;
            // A closed or failed socket: reading reports it, writing cannot go on.
            if (fds[0].revents & (POLLHUP | POLLERR)) return events == POLLIN;
        }
    }

    int fd_;
    ServerState& state_;
};

class ScriptedTcpServer {
public:
    using Script = std::function<void(ScriptedConnection&)>;

    // backlog 0 with no accepting lets tests fill the queue of pending
    // connections, so that a further connect hangs.
    explicit ScriptedTcpServer(Script script, bool accepting = true, int backlog = 16)
        : script_(std::move(script)) {
        if (::pipe2(stop_pipe_, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("pipe");
        state_.stop_fd = stop_pipe_[0];
        listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listen_fd_, backlog) != 0 ||
            ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("loopback listen failed");
        port_ = ntohs(address.sin_port);
        if (accepting) acceptor_ = std::thread([this] { accept_loop(); });
    }

    ~ScriptedTcpServer() {
        char byte = 1;
        (void)!::write(stop_pipe_[1], &byte, 1);
        if (acceptor_.joinable()) acceptor_.join();
        for (auto& worker : workers_) worker.join();
        ::close(listen_fd_);
        ::close(stop_pipe_[0]);
        ::close(stop_pipe_[1]);
    }

    ScriptedTcpServer(const ScriptedTcpServer&) = delete;
    ScriptedTcpServer& operator=(const ScriptedTcpServer&) = delete;

    int port() const { return port_; }
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

    int connections() {
        std::lock_guard lock(state_.mutex);
        return state_.connections;
    }
    std::vector<std::string> request_heads() {
        std::lock_guard lock(state_.mutex);
        return state_.heads;
    }
    std::optional<Clock::time_point> last_send() {
        std::lock_guard lock(state_.mutex);
        return state_.last_send;
    }
    // Waits until this many request heads have arrived.
    bool wait_for_requests(std::size_t count, std::chrono::milliseconds limit) {
        std::unique_lock lock(state_.mutex);
        return state_.changed.wait_for(lock, limit, [&] { return state_.heads.size() >= count; });
    }

private:
    void accept_loop() {
        pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
        for (;;) {
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (fds[1].revents & POLLIN) return;
            int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0) continue;
            {
                std::lock_guard lock(state_.mutex);
                ++state_.connections;
            }
            workers_.emplace_back([this, fd] {
                ScriptedConnection connection(fd, state_);
                script_(connection);
                ::close(fd);
            });
        }
    }

    Script script_;
    ServerState state_;
    int stop_pipe_[2] = {-1, -1};
    int listen_fd_ = -1;
    int port_ = 0;
    std::thread acceptor_;
    std::vector<std::thread> workers_;  // touched only by the acceptor, then the destructor
};

// A complete HTTP/1.1 response that closes its connection.
inline std::string http_response(int status, std::string_view extra_headers = "", std::string_view body = "") {
    std::string text = "HTTP/1.1 " + std::to_string(status) + " Status\r\n";
    text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    text += "Connection: close\r\n";
    text += extra_headers;
    text += "\r\n";
    text += body;
    return text;
}

// The target of a request head's first line: "GET /a HTTP/1.1" gives "/a".
inline std::string request_target(std::string_view head) {
    std::size_t start = head.find(' ');
    if (start == std::string_view::npos) return {};
    std::size_t end = head.find(' ', start + 1);
    return std::string(head.substr(start + 1, end == std::string_view::npos ? end : end - start - 1));
}

}  // namespace quadrel::testing
