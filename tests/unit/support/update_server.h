// A loopback HTTP server for the update client: answers per path with a
// body delivered in the pieces a test asks for, a redirect, or a request held
// open; counts every request by path as it arrives.
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <numeric>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace quadrel::testing {

struct Delivery {
    // Sizes of the pieces the body is written in, in order; empty: one piece.
    std::vector<std::size_t> pieces;
    // Without it the body goes out chunked, with no Content-Length.
    bool declare_length = true;
    // Called before each piece after the first, to let the test wait for the
    // client to have taken the previous one; false drops the connection.
    std::function<bool(std::size_t piece)> before_piece;
};

class UpdateServer {
public:
    UpdateServer() {
        // One request a connection: a client that keeps an idle connection
        // open (WinHTTP pools them) would otherwise hold the server's stop
        // for the whole keep-alive time, 5 s per test.
        server_.set_keep_alive_max_count(1);
        server_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
            {
                std::lock_guard lock(mutex_);
                ++counts_[req.path];
            }
            counted_.notify_all();
            return httplib::Server::HandlerResponse::Unhandled;
        });
        server_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) { answer(req, res); });
        socket_t listening = -1;
        server_.set_socket_options([&listening](socket_t sock) {
            httplib::default_socket_options(sock);
            listening = sock;
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        if (port_ <= 0) throw std::runtime_error("cannot bind a loopback port");
        // The library listens with a backlog of 5: a hundred clients at once,
        // as the tests of many calls make, would overflow it, and the kernel
        // would drop their connection attempts. A second listen() raises it.
        if (::listen(listening, 256) != 0) throw std::runtime_error("cannot raise the listen backlog");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        for (int i = 0; i < 2000 && !server_.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    UpdateServer(const UpdateServer&) = delete;
    UpdateServer& operator=(const UpdateServer&) = delete;
    ~UpdateServer() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        released_.notify_all();
        server_.stop();
        thread_.join();
    }

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

    void serve(const std::string& path, std::string body, Delivery delivery = {}) {
        std::lock_guard lock(mutex_);
        routes_[path] = Route{Route::Body, std::make_shared<std::string>(std::move(body)), std::move(delivery), {}, 0};
    }
    void serve(const std::string& path, const std::vector<std::uint8_t>& body, Delivery delivery = {}) {
        serve(path, std::string(body.begin(), body.end()), std::move(delivery));
    }
    // size bytes of spaces, made while they are sent rather than held.
    void serve_filler(const std::string& path, std::size_t size, bool declare_length) {
        std::lock_guard lock(mutex_);
        routes_[path] = Route{Route::Filler, nullptr, Delivery{{}, declare_length, {}}, {}, size};
    }
    void redirect(const std::string& path, const std::string& location) {
        std::lock_guard lock(mutex_);
        routes_[path] = Route{Route::Redirect, nullptr, {}, location, 0};
    }
    // An answer with this status and body.
    void fail(const std::string& path, int status, std::string body) {
        std::lock_guard lock(mutex_);
        routes_[path] = Route{Route::Status, std::make_shared<std::string>(std::move(body)), {}, {}, 0, status};
    }
    // Requests for path get no answer until the server stops.
    void hold(const std::string& path) {
        std::lock_guard lock(mutex_);
        routes_[path] = Route{Route::Hold, nullptr, {}, {}, 0};
    }

    int requests(const std::string& path) {
        std::lock_guard lock(mutex_);
        auto it = counts_.find(path);
        return it == counts_.end() ? 0 : it->second;
    }

    // The server reads a request in its own time, possibly after the client
    // has already given up on it; waits until it has counted n for path or
    // the timeout passes, and returns the count.
    int wait_for_requests(const std::string& path, int n, std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        counted_.wait_for(lock, timeout, [&] {
            auto it = counts_.find(path);
            return it != counts_.end() && it->second >= n;
        });
        auto it = counts_.find(path);
        return it == counts_.end() ? 0 : it->second;
    }

private:
    struct Route {
        enum Kind { Body, Filler, Redirect, Hold, Status } kind;
        std::shared_ptr<std::string> body;
        Delivery delivery;
        std::string location;
        std::size_t filler_size;
        int status = 200;
    };

    void answer(const httplib::Request& req, httplib::Response& res) {
        Route route;
        {
            std::lock_guard lock(mutex_);
            auto it = routes_.find(req.path);
            if (it == routes_.end()) {
                res.status = 404;
                return;
            }
            route = it->second;
        }
        switch (route.kind) {
            case Route::Redirect:
                res.status = 302;
                res.set_header("Location", route.location);
                return;
            case Route::Status:
                res.status = route.status;
                res.set_content(*route.body, "text/html");
                return;
            case Route::Hold: {
                std::unique_lock lock(mutex_);
                released_.wait(lock, [this] { return stopping_; });
                res.status = 503;
                return;
            }
            case Route::Filler:
                send_filler(res, route.filler_size, route.delivery.declare_length);
                return;
            case Route::Body:
                send_body(res, route.body, route.delivery);
                return;
        }
    }

    static void send_body(httplib::Response& res, std::shared_ptr<std::string> body, const Delivery& delivery) {
        auto pieces = std::make_shared<std::vector<std::size_t>>(delivery.pieces);
        if (pieces->empty()) pieces->push_back(body->size());
        if (std::accumulate(pieces->begin(), pieces->end(), std::size_t{0}) != body->size())
            throw std::logic_error("pieces do not add up to the body");
        auto before = delivery.before_piece;
        // The piece that starts at this offset, so each call writes exactly one.
        auto write_piece = [body, pieces, before](std::size_t offset, httplib::DataSink& sink) {
            std::size_t start = 0;
            for (std::size_t i = 0; i < pieces->size(); ++i) {
                if (start == offset) {
                    if (i > 0 && before && !before(i)) return false;
                    return sink.write(body->data() + start, (*pieces)[i]);
                }
                start += (*pieces)[i];
            }
            return false;
        };
        if (delivery.declare_length) {
            res.set_content_provider(body->size(), "application/octet-stream",
                                     [write_piece](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                         return write_piece(offset, sink);
                                     });
        } else {
            res.set_chunked_content_provider("application/octet-stream",
                                             [write_piece, body](std::size_t offset, httplib::DataSink& sink) {
                                                 if (offset >= body->size()) {
                                                     sink.done();
                                                     return true;
                                                 }
                                                 return write_piece(offset, sink);
                                             });
        }
    }

    static void send_filler(httplib::Response& res, std::size_t size, bool declare_length) {
        auto write = [size](std::size_t offset, httplib::DataSink& sink) {
            const std::string block(std::min<std::size_t>(64 * 1024, size - offset), ' ');
            return sink.write(block.data(), block.size());
        };
        if (declare_length) {
            res.set_content_provider(size, "application/json",
                                     [write](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                         return write(offset, sink);
                                     });
        } else {
            res.set_chunked_content_provider("application/json", [write, size](std::size_t offset, httplib::DataSink& sink) {
                if (offset >= size) {
                    sink.done();
                    return true;
                }
                return write(offset, sink);
            });
        }
    }

    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable released_;
    std::condition_variable counted_;
    bool stopping_ = false;
    std::map<std::string, Route> routes_;
    std::map<std::string, int> counts_;
};

}  // namespace quadrel::testing
