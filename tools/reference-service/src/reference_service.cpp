#include "reference_service.hpp"

#include <sys/socket.h>

#include <csignal>

#include "routes.hpp"

namespace quadrel_refsvc {
namespace {

// Held and delayed health requests each keep a worker, and a browser opens
// several connections at once; the library's default pool (8 on this kind
// of machine) would let a few hung requests starve the control endpoint.
constexpr std::size_t kWorkerThreads = 48;

}  // namespace

ReferenceService::ReferenceService(ServiceSwitches initial) : state_(std::move(initial)) {
  // Clients that go away mid-answer, and the connections the failure
  // switches shut down, make the library write to a closed socket.
  std::signal(SIGPIPE, SIG_IGN);
  server_.new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
  // The library's default adds SO_REUSEPORT, which would let a second copy
  // share the port with one already running (half the requests to each)
  // instead of failing to start. Address reuse alone still allows a quick
  // restart on the same port.
  server_.set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  server_.set_payload_max_length(64 * 1024 * 1024);
  install_request_logging(server_, state_);
  install_health_routes(server_, state_);
  install_control_routes(server_, state_);
  install_demo_page_routes(server_, state_);
  install_update_routes(server_, state_);
}

ReferenceService::~ReferenceService() {
  stop();
  if (background_.joinable()) background_.join();
}

int ReferenceService::bind(const std::string& host, int port) {
  if (port == 0) return server_.bind_to_any_port(host);
  return server_.bind_to_port(host, port) ? port : -1;
}

bool ReferenceService::run() {
  phase_ = Phase::serving;
  const bool ok = state_.stopping() || server_.listen_after_bind();
  phase_ = Phase::finished;
  return ok;
}

void ReferenceService::run_in_background() {
  background_ = std::thread([this] { run(); });
  while (phase_ == Phase::not_started ||
         (phase_ == Phase::serving && !server_.is_running())) {
    std::this_thread::yield();
  }
}

void ReferenceService::stop() {
  state_.begin_stop();
  // The library ignores a stop that comes before its accept loop runs; wait
  // for the loop (or for run() to have given up) so the stop is not lost.
  while (phase_ == Phase::serving && !server_.is_running()) std::this_thread::yield();
  server_.stop();
}

}  // namespace quadrel_refsvc
