// A loopback TCP server that hands every accepted connection to a script the
// test writes, so HTTP can be answered properly, slowly, partly, wrongly or
// not at all. Every blocking step also wakes when the server stops, so no
// script outlives the test.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <vector>

#include "support/loopback_socket.h"

namespace quadrel::testing {

using Clock = std::chrono::steady_clock;

// What every connection of one server shares with the server.
struct ServerState {
    loopback::Socket stop = loopback::NO_SOCKET;  // readable once the server stops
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
    ScriptedConnection(loopback::Socket socket, ServerState& state) : socket_(socket), state_(state) {}

    // Reads up to and including the blank line that ends a request head.
    // Empty when the peer closes or the server stops first.
    std::string read_head() {
        std::string head;
        char c;
        while (head.find("\r\n\r\n") == std::string::npos) {
            if (!wait_for(false)) return {};
            long n = loopback::receive(socket_, &c, 1);
            if (n == -1) continue;
            if (n <= 0) return {};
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
            if (!wait_for(true)) return false;
            long n = loopback::send(socket_, bytes.data(), bytes.size());
            if (n == -1) continue;
            if (n < 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

    // Keeps the connection open, reading and dropping whatever comes, until
    // the peer closes it or the server stops.
    void hold() {
        char buffer[4096];
        while (wait_for(false)) {
            long n = loopback::receive(socket_, buffer, sizeof buffer);
            if (n == 0 || n == -2) return;
        }
    }

    // Ends the connection with a reset instead of an orderly close.
    void reset() { loopback::reset_on_close(socket_); }

    ServerState& server() { return state_; }

private:
    // False when the server stops or the socket reports an error.
    bool wait_for(bool writing) {
        switch (loopback::wait(socket_, writing, state_.stop)) {
            case loopback::Wait::Ready: return true;
            // A closed or failed socket: reading reports it, writing cannot go on.
            case loopback::Wait::Closed: return !writing;
            default: return false;
        }
    }

    loopback::Socket socket_;
    ServerState& state_;
};

class ScriptedTcpServer {
public:
    using Script = std::function<void(ScriptedConnection&)>;

    // backlog 0 with no accepting lets tests fill the queue of pending
    // connections, so that a further connect hangs.
    explicit ScriptedTcpServer(Script script, bool accepting = true, int backlog = 16)
        : script_(std::move(script)) {
        std::tie(state_.stop, stop_signal_) = loopback::wake_pair();
        listener_ = loopback::listen(backlog, port_);
        if (accepting) acceptor_ = std::thread([this] { accept_loop(); });
    }

    ~ScriptedTcpServer() {
        char byte = 1;
        loopback::send(stop_signal_, &byte, 1);
        if (acceptor_.joinable()) acceptor_.join();
        for (auto& worker : workers_) worker.join();
        loopback::close(listener_);
        loopback::close(state_.stop);
        loopback::close(stop_signal_);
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
        for (;;) {
            const loopback::Wait woke = loopback::wait(listener_, false, state_.stop);
            if (woke == loopback::Wait::Stopped || woke == loopback::Wait::Closed) return;
            loopback::Socket socket = loopback::accept(listener_);
            if (socket == loopback::NO_SOCKET) continue;
            {
                std::lock_guard lock(state_.mutex);
                ++state_.connections;
            }
            workers_.emplace_back([this, socket] {
                ScriptedConnection connection(socket, state_);
                script_(connection);
                loopback::close(socket);
            });
        }
    }

    Script script_;
    ServerState state_;
    loopback::Socket stop_signal_ = loopback::NO_SOCKET;
    loopback::Socket listener_ = loopback::NO_SOCKET;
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
