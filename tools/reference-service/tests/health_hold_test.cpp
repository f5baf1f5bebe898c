/*
 * Checks requests that the service keeps waiting through the hang and delay_ms switches. A raw_get
 * runs on a second thread while the test thread watches /control or /test/events for its arrival,
 * then clears the switch or stops the service. The arrival must be seen first, or the change could
 * overtake the request and no held request would be tested.
 */
#include <future>

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace quadrel_refsvc::testing {
namespace {

int held_requests(const RunningService& svc) {
  return svc.control_view()["held_requests"].get<int>();
}

TEST(HealthHold, HangHoldsUntilClearedThenAnswersWithTheSwitchesOfThatMoment) {
  RunningService svc;
  ASSERT_EQ(svc.control({{"hang", true}}), 200);
  auto answer = std::async(std::launch::async, [&] { return raw_get(svc.port(), "/api/version"); });
  ASSERT_TRUE(wait_until([&] { return held_requests(svc) == 1; }));
  // Held in the handler: nothing can have been written yet.
  EXPECT_EQ(answer.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);

  // Both switches change in one post. The request arrived while the status was still the default,
  // so a 503 shows that the switches are read at release.
  ASSERT_EQ(svc.control({{"hang", false}, {"status", 503}}), 200);
  EXPECT_EQ(head_of(answer.get()).substr(0, 12), "HTTP/1.1 503");
  EXPECT_EQ(held_requests(svc), 0);
}

TEST(HealthHold, ControlStaysReachableWhileManyRequestsHang) {
  RunningService svc;
  ASSERT_EQ(svc.control({{"hang", true}}), 200);
  std::vector<std::future<std::string>> answers;
  for (int i = 0; i < 12; ++i) {
    answers.push_back(
        std::async(std::launch::async, [&] { return raw_get(svc.port(), "/api/version"); }));
  }
  // Each poll is itself a GET /control, so reaching 12 already shows that held requests do not
  // block the control route.
  ASSERT_TRUE(wait_until([&] { return held_requests(svc) == 12; }));
  ASSERT_EQ(svc.control({{"hang", false}}), 200);
  for (auto& answer : answers) EXPECT_EQ(head_of(answer.get()).substr(0, 12), "HTTP/1.1 200");
}

// A stop must not wait for a hang or a delay to end on its own.
TEST(HealthHold, StopReleasesHeldAndDelayedRequests) {
  for (const nlohmann::json& hold : {nlohmann::json{{"hang", true}},
                                     nlohmann::json{{"delay_ms", 3'600'000}}}) {
    SCOPED_TRACE(hold.dump());
    RunningService svc;
    ASSERT_EQ(svc.control(hold), 200);
    std::uint64_t last_seq = 0;
    // Remembers the newest event so far, so that the polling below looks for the GET among later
    // ones.
    for (const auto& e : svc.events()) last_seq = e["seq"];
    auto answer =
        std::async(std::launch::async, [&] { return raw_get(svc.port(), "/api/version"); });
    // The request is logged on arrival, before the handler holds it.
    ASSERT_TRUE(wait_until([&] {
      for (const auto& e : svc.events(last_seq)) {
        if (e["path"] == "/api/version") return true;
      }
      return false;
    }));
    svc.stop();
    EXPECT_EQ(answer.get(), "") << "a held request is dropped unanswered at stop";
  }
}

}  // namespace
}  // namespace quadrel_refsvc::testing
