#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include <httplib.h>

#include "service_state.hpp"

namespace quadrel_refsvc {

// The whole service on one loopback address: bind, then serve until stop().
class ReferenceService {
 public:
  explicit ReferenceService(ServiceSwitches initial = {});
  ~ReferenceService();

  ReferenceService(const ReferenceService&) = delete;
  ReferenceService& operator=(const ReferenceService&) = delete;

  // Binds the listening socket; port 0 lets the system choose. Returns the
  // bound port, or -1.
  int bind(const std::string& host, int port);

  // Serves on the calling thread until stop(). False when serving failed.
  bool run();

  // Serves on a thread of its own and returns once the service accepts
  // requests (tests).
  void run_in_background();

  // Releases held requests and ends run(); safe from any thread, also from
  // a signal-waiting thread before run() has begun.
  void stop();

  ServiceState& state() { return state_; }

 private:
  ServiceState state_;
  httplib::Server server_;
  enum class Phase { not_started, serving, finished };
  std::atomic<Phase> phase_{Phase::not_started};
  std::thread background_;
};

}  // namespace quadrel_refsvc
