#include <filesystem>
#include <fstream>
#include <random>

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace quadrel_refsvc::testing {
namespace {

namespace fs = std::filesystem;

class UpdateRoutes : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("quadrel-refsvc-updates-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    published_ = dir_ / "published";
    fs::create_directories(published_);
    // Several pieces' worth of bytes of every value, so streaming, piece
    // boundaries and ranges are all exercised.
    std::mt19937 random(7);
    package_.resize(300'001);
    for (auto& byte : package_) byte = static_cast<char>(random() & 0xff);
    write("quadrel-0.1.12-linux-x86_64", package_);
    write("latest.json",
          R"({"version":"0.1.12","platforms":{"linux-x86_64":{"url":"{{origin}}/desktop/packages/quadrel-0.1.12-linux-x86_64","signature":"c2ln"}}})");
    write(".hidden", "secret");
  }
  void TearDown() override { fs::remove_all(dir_); }

  void write(const std::string& name, const std::string& bytes) {
    std::ofstream(published_ / name, std::ios::binary) << bytes;
  }

  ServiceSwitches with_updates() const {
    ServiceSwitches s;
    s.updates_dir = published_.string();
    return s;
  }

  fs::path dir_;
  fs::path published_;
  std::string package_;
};

TEST_F(UpdateRoutes, NothingIsPublishedWithoutAFolder) {
  RunningService svc;
  for (const char* path : {"/desktop/latest.json", "/desktop/packages/quadrel-0.1.12-linux-x86_64"}) {
    auto res = svc.client().Get(path);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 404) << path;
  }
}

TEST_F(UpdateRoutes, ManifestNamesTheServiceOwnOrigin) {
  RunningService svc(with_updates());
  auto res = svc.client().Get("/desktop/latest.json");
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200);
  const auto manifest = nlohmann::json::parse(res->body);
  EXPECT_EQ(manifest["version"], "0.1.12");
  EXPECT_EQ(manifest["platforms"]["linux-x86_64"]["url"],
            "http://127.0.0.1:" + std::to_string(svc.port()) +
                "/desktop/packages/quadrel-0.1.12-linux-x86_64");
}

TEST_F(UpdateRoutes, PackageIsServedWhole) {
  for (bool chunked : {false, true}) {
    SCOPED_TRACE(chunked ? "chunked" : "with length");
    ServiceSwitches switches = with_updates();
    switches.chunked_packages = chunked;
    RunningService svc(switches);
    auto res = svc.client().Get("/desktop/packages/quadrel-0.1.12-linux-x86_64");
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200);
    EXPECT_EQ(res->body, package_);
    if (chunked) {
      EXPECT_FALSE(res->has_header("Content-Length"));
      EXPECT_EQ(res->get_header_value("Transfer-Encoding"), "chunked");
    } else {
      EXPECT_EQ(res->get_header_value("Content-Length"), std::to_string(package_.size()));
    }
  }
}

TEST_F(UpdateRoutes, RangeOfAPackageHasTheRightBytes) {
  RunningService svc(with_updates());
  auto res = svc.client().Get("/desktop/packages/quadrel-0.1.12-linux-x86_64",
                              {httplib::make_range_header({{70'000, 200'009}})});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 206);
  EXPECT_EQ(res->body, package_.substr(70'000, 130'010));
}

TEST_F(UpdateRoutes, OnlyPlainFilesOfTheFolderAreServed) {
  write("../quadrel-refsvc-outside", "outside");
  RunningService svc(with_updates());
  for (const char* name : {".hidden", "..", "missing", "..%2Fquadrel-refsvc-outside",
                           "%2E%2E%2Fquadrel-refsvc-outside"}) {
    SCOPED_TRACE(name);
    auto res = svc.client().Get(std::string("/desktop/packages/") + name);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 404);
  }
}

TEST_F(UpdateRoutes, FolderCanBeSwitchedAtRunTime) {
  RunningService svc;
  ASSERT_EQ(svc.control({{"updates_dir", published_.string()}}), 200);
  auto res = svc.client().Get("/desktop/latest.json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  ASSERT_EQ(svc.control({{"updates_dir", ""}}), 200);
  res = svc.client().Get("/desktop/latest.json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 404);
}

}  // namespace
}  // namespace quadrel_refsvc::testing
