/*
 * Checks parse_options and is_loopback_host as plain functions, with no service running. A result
 * carries an error text and the options, and an empty error means success, so the tests assert
 * that before they look at any option. Switches are compared as a whole ServiceSwitches value,
 * which also catches a switch that changed without being asked for.
 */
#include <gtest/gtest.h>

#include "service_options.hpp"

namespace quadrel_refsvc {
namespace {

TEST(ServiceOptions, DefaultsAreLoopbackPort3001AndAPlainHealthAnswer) {
  const auto parsed = parse_options({});
  ASSERT_EQ(parsed.error, "");
  EXPECT_EQ(parsed.options.host, "127.0.0.1");
  EXPECT_EQ(parsed.options.port, 3001);
  EXPECT_EQ(parsed.options.switches, ServiceSwitches{});
}

TEST(ServiceOptions, EverySwitchCanBeGivenAtStart) {
  // Mixes the two ways of giving a value, as the next argument and after an equals sign.
  const auto parsed = parse_options({"--port", "0", "--host=::1", "--status", "503",
                                     "--delay-ms=250", "--hang", "--close", "--garbage",
                                     "--huge-header", "--redirects", "3", "--redirect-loop",
                                     "--redirect-status", "307", "--chunked-packages",
                                     "--updates-dir", "/srv/updates", "--offer-update=false",
                                     "--bad-signature", "--tamper-packages", "--cut-packages-at",
                                     "4096"});
  ASSERT_EQ(parsed.error, "");
  EXPECT_EQ(parsed.options.host, "::1");
  EXPECT_EQ(parsed.options.port, 0);
  // Starts from the defaults and sets each field that the arguments name, so the comparison covers
  // the entire struct.
  ServiceSwitches expected;
  expected.status = 503;
  expected.delay_ms = 250;
  expected.hang = expected.close = expected.garbage = expected.huge_header = true;
  expected.redirects = 3;
  expected.redirect_loop = true;
  expected.redirect_status = 307;
  expected.chunked_packages = true;
  expected.updates_dir = "/srv/updates";
  expected.offer_update = false;
  expected.bad_signature = expected.tamper_packages = true;
  expected.cut_packages_at = 4096;
  EXPECT_EQ(parsed.options.switches, expected);
}

TEST(ServiceOptions, FlagsTakeAnExplicitValueAfterAnEqualsSign) {
  // A repeated flag takes its last value, so hang ends up false. The value 1 counts as true.
  const auto parsed = parse_options({"--hang=true", "--hang=false", "--close=1"});
  ASSERT_EQ(parsed.error, "");
  EXPECT_FALSE(parsed.options.switches.hang);
  EXPECT_TRUE(parsed.options.switches.close);
}

TEST(ServiceOptions, RefusesBadArguments) {
  // Covers numbers out of range (70000 is above the highest port, 65535), text where a number
  // belongs, missing values, an unknown switch, a stray positional argument and hosts outside
  // loopback.
  const std::vector<std::vector<std::string>> cases{
      {"--port", "70000"},       {"--port", "-1"},        {"--port", "x"},
      {"--port"},                {"--status", "99"},      {"--status", "abc"},
      {"--delay-ms", "-5"},      {"--hang=maybe"},        {"--no-such-switch"},
      {"positional"},            {"--host", "0.0.0.0"},   {"--host", "192.0.2.10"},
      {"--host", "::"},          {"--redirects"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    EXPECT_NE(parse_options(args).error, "");
  }
}

TEST(ServiceOptions, AcceptsOnlyLoopbackHosts) {
  for (const char* host : {"127.0.0.1", "127.0.0.2", "::1", "localhost"}) {
    EXPECT_TRUE(is_loopback_host(host)) << host;
  }
  // The first two are the unspecified addresses, which would listen on every interface. They are
  // refused just like the addresses of other machines.
  for (const char* host : {"0.0.0.0", "::", "10.0.0.1", "192.0.2.10"}) {
    EXPECT_FALSE(is_loopback_host(host)) << host;
  }
}

}  // namespace
}  // namespace quadrel_refsvc
