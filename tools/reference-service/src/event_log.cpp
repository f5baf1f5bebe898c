/*
 * Keeps a bounded queue of JSON events behind one mutex. Numbering and appending share a lock, so
 * queue order matches sequence order.
 */
#include "event_log.hpp"

namespace quadrel_refsvc {

// The event must be a JSON object or null; adding a key to another type throws.
std::uint64_t EventLog::add(nlohmann::json event) {
  std::lock_guard lock(mutex_);
  const auto elapsed = std::chrono::steady_clock::now() - created_;
  event["seq"] = ++last_seq_;
  event["at_ms"] = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
  events_.push_back(std::move(event));
  if (events_.size() > kMaxEvents) events_.pop_front();
  return last_seq_;
}

nlohmann::json EventLog::since(std::uint64_t after) const {
  nlohmann::json out = nlohmann::json::array();
  std::lock_guard lock(mutex_);
  for (const auto& event : events_) {
    if (event["seq"].get<std::uint64_t>() > after) out.push_back(event);
  }
  return out;
}

std::size_t EventLog::clear() {
  std::lock_guard lock(mutex_);
  const std::size_t dropped = events_.size();
  // last_seq_ stays as it is, so a number a reader already holds still works with since().
  events_.clear();
  return dropped;
}

}  // namespace quadrel_refsvc
