#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <iostream>
#include <thread>

#include "reference_service.hpp"
#include "service_options.hpp"

namespace {

std::string url_host(const std::string& host) {
  return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

sigset_t stop_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace quadrel_refsvc;
  const ParsedOptions parsed = parse_options({argv + 1, argv + argc});
  if (parsed.options.show_help) {
    std::cout << usage_text();
    return 0;
  }
  if (!parsed.error.empty()) {
    std::cerr << "quadrel-reference-service: " << parsed.error << "\n\n" << usage_text();
    return 2;
  }
  const ServiceOptions& options = parsed.options;

  // Blocked before any thread starts, so every thread inherits the mask and
  // only the waiting thread below receives the stop signals.
  const sigset_t signals = stop_signals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  ReferenceService service(options.switches);
  const int port = service.bind(options.host, options.port);
  if (port < 0) {
    std::cerr << "quadrel-reference-service: cannot listen on " << options.host << ":"
              << options.port << "\n";
    return 1;
  }

  std::thread signal_waiter([&service, signals] {
    int received = 0;
    sigwait(&signals, &received);
    service.stop();
  });

  std::cout << "listening on http://" << url_host(options.host) << ":" << port << std::endl;
  const bool served = service.run();

  // Wakes the waiter when serving ended for another reason than a signal.
  pthread_kill(signal_waiter.native_handle(), SIGTERM);
  signal_waiter.join();
  return served ? 0 : 1;
}
