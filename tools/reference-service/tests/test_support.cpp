/*
 * Starts a ReferenceService inside the test process and gives the tests two ways to talk to it: an
 * httplib client for ordinary answers and a raw socket for answers that HTTP clients reject. The
 * constructor binds before it starts the background run, so port() is valid as soon as the object
 * exists. The remaining functions poll for a condition and cut the head off a raw answer.
 */
#include "test_support.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

namespace quadrel_refsvc::testing {

RunningService::RunningService(ServiceSwitches initial)
    : service_(std::make_unique<ReferenceService>(std::move(initial))) {
  // Port 0 asks the system for a free port, so tests running side by side do not collide.
  port_ = service_->bind("127.0.0.1", 0);
  if (port_ <= 0) throw std::runtime_error("cannot bind a loopback port");
  service_->run_in_background();
}

RunningService::~RunningService() { stop(); }

// Destroys the service. A second call does nothing, so the destructor may follow an explicit stop,
// but service() must not be used afterwards.
void RunningService::stop() { service_.reset(); }

httplib::Client RunningService::client() const {
  httplib::Client client("127.0.0.1", port_);
  client.set_follow_location(false);
  client.set_read_timeout(std::chrono::seconds(30));
  return client;
}

int RunningService::control(const nlohmann::json& changes) const {
  auto res = client().Post("/control", changes.dump(), "application/json");
  // No HTTP answer at all becomes -1, which can never equal an expected status.
  return res ? res->status : -1;
}

nlohmann::json RunningService::control_view() const {
  auto res = client().Get("/control");
  if (!res) throw std::runtime_error("GET /control failed");
  return nlohmann::json::parse(res->body);
}

nlohmann::json RunningService::events(std::uint64_t since) const {
  auto res = client().Get("/test/events?since=" + std::to_string(since));
  if (!res) throw std::runtime_error("GET /test/events failed");
  return nlohmann::json::parse(res->body);
}

std::string raw_exchange(int port, const std::string& request) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  // Limits each single recv to 60 seconds, not the exchange as a whole.
  timeval guard{60, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    throw std::runtime_error("connect failed");
  }
  // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a SIGPIPE
  // that would end the test process.
  send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string received;
  char buffer[65536];
  for (;;) {
    const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    // Zero means the peer closed and a negative value means an error or the time limit. Either
    // way, the bytes received so far are returned.
    if (got <= 0) break;
    received.append(buffer, static_cast<std::size_t>(got));
  }
  close(fd);
  return received;
}

std::string raw_get(int port, const std::string& path) {
  // Connection: close is needed because raw_exchange reads until the peer closes. A connection
  // kept alive would hold it back.
  return raw_exchange(port, "GET " + path +
                                " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
}

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The condition is tested before the deadline, so it runs at least once, and once more after the
  // last sleep.
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

std::string head_of(const std::string& answer) {
  const auto end = answer.find("\r\n\r\n");
  return end == std::string::npos ? answer : answer.substr(0, end);
}

}  // namespace quadrel_refsvc::testing
