/*
 * Checks which paths serve the demo page and which give 404, including near misses around the room
 * id.
 */
#include <gtest/gtest.h>

#include "test_support.hpp"

namespace quadrel_refsvc::testing {
namespace {

TEST(DemoPageRouting, RootAndValidRoomIdsServeThePageOthersAreNotFound) {
  RunningService svc;
  // 64 characters is the longest id accepted; the case with one more makes 65 and must fail. At
  // the short end "abc" passes and "ab" does not.
  const std::string longest(64, 'a');
  const std::vector<std::pair<std::string, int>> cases{
      {"/", 200},
      {"/room/abc", 200},
      {"/room/abc-123", 200},
      {"/room/" + longest, 200},
      {"/room/" + longest + "a", 404},
      {"/room/ab", 404},
      {"/room/", 404},
      {"/room", 404},
      {"/room/ABC", 404},
      {"/room/abc_def", 404},
      {"/room/abc.def", 404},
      {"/room/abc/", 404},
      {"/room/abc/def", 404},
      {"/room/abc%2Fdef", 404},
      {"/rooms/abc", 404},
      {"/index.html", 404},
  };
  for (const auto& [path, status] : cases) {
    SCOPED_TRACE(path);
    auto res = svc.client().Get(path);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, status);
    // Looks for a script name in the body, so a 200 with some other page would fail.
    if (status == 200) {
      EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=utf-8");
      EXPECT_NE(res->body.find("window.OrvalisUpdate"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace quadrel_refsvc::testing
