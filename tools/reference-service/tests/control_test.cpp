/*
 * Exercises the control endpoint over HTTP against a running service and reads the switches back
 * through a separate request. The tests cover the accepted encodings, the precedence of query over
 * body, refusal without side effects, and reset to the start values. Comparing whole switch
 * objects also catches a change to a switch the test did not mean to touch.
 */
#include <gtest/gtest.h>

#include "test_support.hpp"

namespace quadrel_refsvc::testing {
namespace {

nlohmann::json switches_of(const RunningService& svc) { return svc.control_view()["switches"]; }

// The three ways to send a change must all reach the same switches.
TEST(Control, JsonBodyFormBodyAndQueryParametersAllSetSwitches) {
  struct Case {
    std::string name;
    std::string target;
    std::string body;
    std::string content_type;
  };
  // The cases spell the same three values differently, so one set of expectations fits them all.
  // The last one sends JSON labelled as a form, which must still be read as JSON.
  const std::vector<Case> cases{
      {"json", "/control", R"({"status": 503, "hang": true, "updates_dir": "/tmp/u"})",
       "application/json"},
      {"json with texts", "/control", R"({"status": "503", "hang": "1", "updates_dir": "/tmp/u"})",
       "application/json"},
      {"form", "/control", "status=503&hang=true&updates_dir=%2Ftmp%2Fu",
       "application/x-www-form-urlencoded"},
      {"query", "/control?status=503&hang=1&updates_dir=/tmp/u", "", "text/plain"},
      {"json sent as a form", "/control", R"({"status":503,"hang":true,"updates_dir":"/tmp/u"})",
       "application/x-www-form-urlencoded"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new service per case keeps switches set by the previous case from making this one pass.
    RunningService svc;
    auto res = svc.client().Post(c.target, c.body, c.content_type.c_str());
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << res->body;
    const auto switches = switches_of(svc);
    EXPECT_EQ(switches["status"], 503);
    EXPECT_EQ(switches["hang"], true);
    EXPECT_EQ(switches["updates_dir"], "/tmp/u");
    // The answer to the change must already show the new switches, not those from before it.
    EXPECT_EQ(nlohmann::json::parse(res->body)["switches"], switches);
  }
}

TEST(Control, QueryParametersWinOverTheBody) {
  RunningService svc;
  // Status is in both places and delay_ms just in the body, so the test shows that the two are
  // merged and that the query wins a conflict.
  auto res = svc.client().Post("/control?status=404", R"({"status": 503, "delay_ms": 10})",
                               "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(switches_of(svc)["status"], 404);
  EXPECT_EQ(switches_of(svc)["delay_ms"], 10);
}

TEST(Control, RefusedChangeLeavesEverySwitchAsItWas) {
  RunningService svc;
  // Moves status off its default of 200 first; otherwise a refusal that wrongly reset the switches
  // would go unnoticed.
  ASSERT_EQ(svc.control({{"status", 404}}), 200);
  const auto before = switches_of(svc);
  // 99 and 600 lie just outside the range 100 to 599. The entry with delay_ms 50 and status 1000
  // pairs a valid member with a bad one, to show that the valid one is not applied alone.
  for (const char* body : {
           R"({"no_such_switch": 1})",
           R"({"status": 99})",
           R"({"status": 600})",
           R"({"status": "abc"})",
           R"({"status": 20.5})",
           R"({"hang": "yes"})",
           R"({"delay_ms": -1})",
           R"({"updates_dir": 5})",
           R"({"delay_ms": 50, "status": 1000})",
           R"([1, 2])",
           R"(not json)",
       }) {
    SCOPED_TRACE(body);
    auto res = svc.client().Post("/control", body, "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 400);
    EXPECT_TRUE(nlohmann::json::parse(res->body).contains("error"));
    EXPECT_EQ(switches_of(svc), before);
  }
}

TEST(Control, ResetReturnsToTheSwitchesGivenAtStart) {
  ServiceSwitches initial;
  initial.status = 503;
  initial.delay_ms = 20;
  RunningService svc(initial);
  // Moves three switches away from their start values, including one the start left at its
  // default.
  ASSERT_EQ(svc.control({{"status", 200}, {"hang", true}, {"delay_ms", 0}}), 200);

  auto res = svc.client().Post("/control/reset", "", "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(switches_of(svc), switches_to_json(initial));

  // Turns hang on so that the next request must clear it; a plain change without the reset would
  // leave it on and fail the comparison.
  ASSERT_EQ(svc.control({{"hang", true}}), 200);
  ASSERT_EQ(svc.control({{"reset", true}, {"redirects", 2}}), 200);
  // The reset comes first and the other members go on top: status 503 and delay 20 from the start,
  // plus redirects 2.
  ServiceSwitches expected = initial;
  expected.redirects = 2;
  EXPECT_EQ(switches_of(svc), switches_to_json(expected));
}

}  // namespace
}  // namespace quadrel_refsvc::testing
