/*
 * Drives the health route, /api/version, over loopback HTTP and checks how its answer changes with
 * the switches posted to /control. Each test starts its own RunningService, so switches set in one
 * test do not reach the next. The usual path is a control() call that must return 200, then a GET
 * through client(), which leaves redirects to the test. Where the answer is empty or not HTTP,
 * raw_get reads the plain bytes, because the HTTP client would report only a failure.
 */
#include <gtest/gtest.h>

#include "test_support.hpp"

namespace quadrel_refsvc::testing {
namespace {

TEST(HealthAnswer, DefaultIsOkWithJsonBody) {
  RunningService svc;
  auto res = svc.client().Get("/api/version");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  const auto body = nlohmann::json::parse(res->body);
  EXPECT_EQ(body["service"], "quadrel-reference-service");
}

TEST(HealthAnswer, AnswersTheStatusItIsSetTo) {
  RunningService svc;
  // One service takes all the values in turn, so each post has to replace the status before it.
  // The 200 after 500 shows that a failing service can be set back to healthy.
  for (int status : {204, 404, 503, 500, 200, 418}) {
    SCOPED_TRACE(status);
    ASSERT_EQ(svc.control({{"status", status}}), 200);
    auto res = svc.client().Get("/api/version");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, status);
    if (status == 204) {
      EXPECT_TRUE(res->body.empty());
    }
  }
}

TEST(HealthAnswer, DelayHoldsTheAnswerAtLeastThatLong) {
  RunningService svc;
  ASSERT_EQ(svc.control({{"delay_ms", 300}, {"status", 503}}), 200);
  // The clock starts after the control call, so only the GET is timed. There is a lower bound
  // alone, which keeps a slow machine from failing the test.
  const auto start = std::chrono::steady_clock::now();
  auto res = svc.client().Get("/api/version");
  const auto elapsed = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 503);
  EXPECT_GE(elapsed, std::chrono::milliseconds(300));
}

// Walks the chain by hand, so every step's status and target is seen.
TEST(HealthAnswer, RedirectChainHasExactlyTheGivenStepsThenTheHealthAnswer) {
  RunningService svc;
  struct Case {
    int steps;
    int redirect_status;
    int final_status;
  };
  // Case{3, 307, 503} means three 307 answers and then a 503: four GETs, with redirects_seen
  // ending at 3.
  for (const Case c : {Case{1, 302, 200}, Case{3, 307, 503}, Case{5, 301, 200}}) {
    SCOPED_TRACE(c.steps);
    ASSERT_EQ(svc.control({{"redirects", c.steps},
                           {"redirect_status", c.redirect_status},
                           {"status", c.final_status}}),
              200);
    std::string path = "/api/version";
    int redirects_seen = 0;
    int final_status = -1;
    // The bound lies far above the longest chain of 5, so a chain that never ends fails on the
    // count below instead of looping forever.
    for (int guard = 0; guard < 50; ++guard) {
      auto res = svc.client().Get(path);
      ASSERT_TRUE(res);
      final_status = res->status;
      if (res->status < 300 || res->status > 399) break;
      EXPECT_EQ(res->status, c.redirect_status);
      // The target goes back into Get unchanged as the next path. An empty one means the header
      // was missing.
      path = res->get_header_value("Location");
      ASSERT_FALSE(path.empty());
      ++redirects_seen;
    }
    EXPECT_EQ(redirects_seen, c.steps);
    EXPECT_EQ(final_status, c.final_status);
  }
}

TEST(HealthAnswer, FollowingClientReachesTheAnswerAfterTheChain) {
  RunningService svc;
  ASSERT_EQ(svc.control({{"redirects", 4}, {"status", 503}}), 200);
  auto client = svc.client();
  client.set_follow_location(true);
  auto res = client.Get("/api/version");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 503);
}

TEST(HealthAnswer, RedirectLoopNeverEnds) {
  RunningService svc;
  ASSERT_EQ(svc.control({{"redirect_loop", true}}), 200);
  std::string path = "/api/version";
  // Thirty steps go past httplib's default limit of 20 redirects, which the following client below
  // runs into. No redirect_status is posted, so 302 is the default.
  for (int step = 0; step < 30; ++step) {
    auto res = svc.client().Get(path);
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 302) << "step " << step;
    path = res->get_header_value("Location");
  }
  auto following = svc.client();
  following.set_follow_location(true);
  auto res = following.Get("/api/version");
  ASSERT_FALSE(res);
  EXPECT_EQ(res.error(), httplib::Error::ExceedRedirectCount);
}

TEST(HealthAnswer, CloseEndsTheConnectionWithoutAByte) {
  RunningService svc;
  ASSERT_EQ(svc.control({{"close", true}}), 200);
  // An empty string still proves that the connection was made, since raw_exchange throws when
  // connect fails.
  EXPECT_EQ(raw_get(svc.port(), "/api/version"), "");
  auto res = svc.client().Get("/api/version");
  EXPECT_FALSE(res);
}

TEST(HealthAnswer, GarbageIsRawBytesThatAreNotHttp) {
  RunningService svc;
  ASSERT_EQ(svc.control({{"garbage", true}}), 200);
  const std::string answer = raw_get(svc.port(), "/api/version");
  ASSERT_FALSE(answer.empty());
  // rfind with position 0 can match only at the very start, so it gives 0 for that prefix and npos
  // otherwise.
  EXPECT_NE(answer.rfind("HTTP/", 0), 0u);
  EXPECT_NE(answer.find("GARBAGE"), std::string::npos);
  EXPECT_FALSE(svc.client().Get("/api/version"));
}

TEST(HealthAnswer, HugeHeaderMakesTheHeadLargerThanOneMebibyte) {
  RunningService svc;
  ASSERT_EQ(svc.control({{"huge_header", true}}), 200);
  const std::string head = head_of(raw_get(svc.port(), "/api/version"));
  EXPECT_EQ(head.rfind("HTTP/1.1 200", 0), 0u);
  EXPECT_GE(head.size(), 1024u * 1024u);
}

TEST(HealthAnswer, FailureSwitchesApplyAtTheEndOfARedirectChain) {
  RunningService svc;
  ASSERT_EQ(svc.control({{"redirects", 2}, {"close", true}}), 200);
  // Twelve characters cover the version, a space and the three-digit status. With two redirects,
  // /api/version and hop/1 still redirect, and only hop/2, the end of the chain, is closed without
  // an answer.
  EXPECT_EQ(head_of(raw_get(svc.port(), "/api/version")).substr(0, 12), "HTTP/1.1 302");
  EXPECT_EQ(head_of(raw_get(svc.port(), "/api/version/hop/1")).substr(0, 12), "HTTP/1.1 302");
  EXPECT_EQ(raw_get(svc.port(), "/api/version/hop/2"), "");
}

}  // namespace
}  // namespace quadrel_refsvc::testing
