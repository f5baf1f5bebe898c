#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "event_log.hpp"
#include "service_switches.hpp"

namespace quadrel_refsvc {

// Everything the request handlers share: the switches, the event log, and the
// stop signal that releases requests held by a delay or a hang.
class ServiceState {
 public:
  explicit ServiceState(ServiceSwitches initial);

  ServiceSwitches switches() const;

  // Applies the members of a JSON object all or nothing, on top of the
  // current switches or, with `from_initial`, of those the service started
  // with. An error text when any member is refused; then nothing changed.
  std::string change(const nlohmann::json& changes, bool from_initial = false);

  // Waits `delay`; false when the service began stopping meanwhile.
  bool pause(std::chrono::milliseconds delay);

  // Waits while the hang switch is on; false when the service began stopping.
  bool hold_while_hanging();

  // Requests currently held by hold_while_hanging().
  int held_requests() const;

  void begin_stop();
  bool stopping() const;

  EventLog& events() { return events_; }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  const ServiceSwitches initial_;
  ServiceSwitches current_;
  int held_ = 0;
  bool stopping_ = false;
  EventLog events_;
};

}  // namespace quadrel_refsvc
