/*
 * Guards the switches, the stop flag and the count of held requests with one mutex, and wakes
 * waiting handlers through one condition variable.
 */
#include "service_state.hpp"

namespace quadrel_refsvc {

ServiceState::ServiceState(ServiceSwitches initial) : initial_(initial), current_(initial) {}

ServiceSwitches ServiceState::switches() const {
  std::lock_guard lock(mutex_);
  return current_;
}

std::string ServiceState::change(const nlohmann::json& changes, bool from_initial) {
  std::string error;
  {
    std::lock_guard lock(mutex_);
    // Edits a copy, so a refused change leaves the current switches as they were.
    ServiceSwitches next = from_initial ? initial_ : current_;
    error = set_switches(next, changes);
    if (error.empty()) current_ = next;
  }
  changed_.notify_all();
  return error;
}

bool ServiceState::pause(std::chrono::milliseconds delay) {
  std::unique_lock lock(mutex_);
  // The predicate looks at the stop flag alone, so a switch change wakes the wait but does not
  // shorten the delay.
  return !changed_.wait_for(lock, delay, [this] { return stopping_; });
}

bool ServiceState::hold_while_hanging() {
  std::unique_lock lock(mutex_);
  ++held_;
  // Rechecks after each wakeup; a change that leaves hang on keeps the request held.
  changed_.wait(lock, [this] { return stopping_ || !current_.hang; });
  --held_;
  return !stopping_;
}

int ServiceState::held_requests() const {
  std::lock_guard lock(mutex_);
  return held_;
}

void ServiceState::begin_stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
}

bool ServiceState::stopping() const {
  std::lock_guard lock(mutex_);
  return stopping_;
}

}  // namespace quadrel_refsvc
