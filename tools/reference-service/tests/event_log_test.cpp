/*
 * Checks the event log through HTTP: what a request entry holds, how posted reports are stored,
 * and how clearing and reading from a given point behave. The tests lean on sequence numbers that
 * rise across requests and reports alike and are not restarted by a clear. Expected counts rely on
 * log reads and clears leaving no entries of their own.
 */
#include <gtest/gtest.h>

#include "test_support.hpp"

namespace quadrel_refsvc::testing {
namespace {

// Copies the matching events in log order, so callers can compare by index.
std::vector<nlohmann::json> of_kind(const nlohmann::json& events, const std::string& kind) {
  std::vector<nlohmann::json> out;
  for (const auto& e : events) {
    if (e["kind"] == kind) out.push_back(e);
  }
  return out;
}

TEST(EventLog, RecordsEveryRequestWithMethodPathAndUserAgent) {
  RunningService svc;
  auto client = svc.client();
  client.set_default_headers({{"User-Agent", "quadrel-test/1"}});
  ASSERT_TRUE(client.Get("/api/version?probe=1"));
  ASSERT_TRUE(client.Get("/room/abc-123"));
  ASSERT_TRUE(client.Post("/control", "{}", "application/json"));
  // A path without a route is logged as well, although it is not served.
  ASSERT_TRUE(client.Get("/nothing-here"));

  const auto requests = of_kind(svc.events(), "request");
  ASSERT_EQ(requests.size(), 4u);
  const std::vector<std::pair<std::string, std::string>> expected{
      {"GET", "/api/version"}, {"GET", "/room/abc-123"}, {"POST", "/control"},
      {"GET", "/nothing-here"}};
  // Comparing by index works because the client waits for each answer before it sends the next
  // request.
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(requests[i]["method"], expected[i].first);
    EXPECT_EQ(requests[i]["path"], expected[i].second);
    EXPECT_EQ(requests[i]["user_agent"], "quadrel-test/1");
  }
  // The path leaves out the query string; the target keeps it.
  EXPECT_EQ(requests[0]["target"], "/api/version?probe=1");
}

TEST(EventLog, ReportsAreKeptAsPostedAmongTheRequestsInOrder) {
  RunningService svc;
  const nlohmann::json report{{"type", "hook"}, {"hook", "OrvalisUpdate.pronta"},
                              {"args", {"0.1.12"}}};
  auto res = svc.client().Post("/api/report", report.dump(), "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 204);
  // A body that does not parse is answered with 400 and must leave no report, so the count below
  // stays at one.
  auto refused = svc.client().Post("/api/report", "{not json", "application/json");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 400);

  const auto events = svc.events();
  const auto reports = of_kind(events, "report");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0]["report"], report);
  // Starting from 0 with a strict comparison requires numbers of at least 1, without repeats, over
  // both kinds of event.
  std::uint64_t previous = 0;
  for (const auto& e : events) {
    EXPECT_GT(e["seq"].get<std::uint64_t>(), previous);
    previous = e["seq"];
  }
}

TEST(EventLog, ClearEmptiesTheLogAndSequenceNumbersGoOnRising) {
  RunningService svc;
  ASSERT_TRUE(svc.client().Get("/api/version"));
  ASSERT_TRUE(svc.client().Get("/api/version"));
  const auto before = svc.events();
  ASSERT_EQ(before.size(), 2u) << "reading the log is not logged";
  // Kept so that the event logged after the clear can be compared with the last one before it.
  const auto last = before.back()["seq"].get<std::uint64_t>();

  auto res = svc.client().Post("/test/events/clear", "", "application/json");
  ASSERT_TRUE(res);
  // The answer gives the number of events removed, here the two version requests.
  EXPECT_EQ(nlohmann::json::parse(res->body)["cleared"], 2);
  // Empty even though a clear request was just sent, since that request is not logged.
  EXPECT_TRUE(svc.events().empty());

  ASSERT_TRUE(svc.client().Get("/"));
  const auto after = svc.events();
  ASSERT_EQ(after.size(), 1u);
  EXPECT_GT(after[0]["seq"].get<std::uint64_t>(), last);
}

TEST(EventLog, SinceReturnsOnlyLaterEvents) {
  RunningService svc;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(svc.client().Get("/api/version"));
  const auto all = svc.events();
  ASSERT_EQ(all.size(), 3u);
  // The bound is exclusive: passing the first of three sequence numbers returns the other two.
  const auto later = svc.events(all[0]["seq"]);
  ASSERT_EQ(later.size(), 2u);
  EXPECT_EQ(later[0], all[1]);
  // Text that is not a number must be refused, not treated as zero and answered with the whole
  // log.
  auto bad = svc.client().Get("/test/events?since=abc");
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->status, 400);
}

}  // namespace
}  // namespace quadrel_refsvc::testing
