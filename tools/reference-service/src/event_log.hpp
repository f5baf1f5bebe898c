#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>

#include <nlohmann/json.hpp>

namespace quadrel_refsvc {

// What the service saw, in order: requests it received and reports the demo
// page posted. End-to-end tests read it to observe the page from outside.
class EventLog {
 public:
  // Stamps the event with "seq" (never reused, also not after clear()) and
  // "at_ms" (milliseconds since the log was created) and keeps it.
  std::uint64_t add(nlohmann::json event);

  // The kept events whose sequence number is greater than `after`, oldest first.
  nlohmann::json since(std::uint64_t after) const;

  // Drops every kept event; returns the number dropped.
  std::size_t clear();

  // Oldest events are dropped beyond this, so a long demo session cannot
  // grow the service without bound.
  static constexpr std::size_t kMaxEvents = 20000;

 private:
  mutable std::mutex mutex_;
  std::deque<nlohmann::json> events_;
  std::uint64_t last_seq_ = 0;
  const std::chrono::steady_clock::time_point created_ = std::chrono::steady_clock::now();
};

}  // namespace quadrel_refsvc
