/*
 * Tests the routes that publish an update: the manifest at /desktop/latest.json and the files
 * under /desktop/packages/. The fixture fills a temporary folder with a manifest, a package of
 * pseudo-random bytes and a hidden file, and the tests point a RunningService at it through the
 * updates_dir switch. They compare what arrives with the bytes kept in package_, first served
 * plainly and then with the switches that withdraw, corrupt or cut the answer. The base64 helpers
 * are checked here too, since the signature test relies on them.
 */
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "base64.hpp"
#include "test_support.hpp"

namespace quadrel_refsvc::testing {
namespace {

namespace fs = std::filesystem;

class UpdateRoutes : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep folders apart when tests run in parallel processes.
    dir_ = fs::temp_directory_path() /
           ("quadrel-refsvc-updates-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // The published folder sits one level below dir_, which leaves room for a file outside it that
    // TearDown still removes.
    published_ = dir_ / "published";
    fs::create_directories(published_);
    // Several pieces' worth of bytes of every value, so streaming, piece
    // boundaries and ranges are all exercised.
    std::mt19937 random(7);
    // Fixed seed, so the package has the same bytes on every run.
    package_.resize(300'001);
    for (auto& byte : package_) byte = static_cast<char>(random() & 0xff);
    write("quadrel-0.1.12-linux-x86_64", package_);
    // The {{origin}} mark is stored literally. The service puts its own address there when it
    // serves the manifest, as the port is not known when the file is written.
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
  // The port was picked at bind time, so the expected address has to be built from svc.port().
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
    // A chunked answer cannot announce its length in advance, so the two forms are told apart by
    // their headers while the body must be the same.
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
  // Both ends of an HTTP range are inclusive: 200'009 - 70'000 + 1 = 130'010 bytes.
  auto res = svc.client().Get("/desktop/packages/quadrel-0.1.12-linux-x86_64",
                              {httplib::make_range_header({{70'000, 200'009}})});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 206);
  EXPECT_EQ(res->body, package_.substr(70'000, 130'010));
}

TEST_F(UpdateRoutes, OnlyPlainFilesOfTheFolderAreServed) {
  // Lands in dir_, beside the published folder. The file really exists, so a 404 for it below
  // shows a refusal and not merely a missing file.
  write("../quadrel-refsvc-outside", "outside");
  RunningService svc(with_updates());
  // %2F and %2E are the encoded slash and dot, so these names turn into a step out of the folder
  // only once they are decoded.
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
  // An empty folder name switches publishing off again, which is also the state of a service
  // started without one.
  ASSERT_EQ(svc.control({{"updates_dir", ""}}), 200);
  res = svc.client().Get("/desktop/latest.json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 404);
}

// A signature file in minisign's layout: comment, algorithm + key id +
// signature, trusted comment, global signature. The bytes are made up; the
// service only reshapes them.
std::string minisign_file() {
  // The 74 bytes are 2 for the algorithm, 8 for the key id and 64 for the signature, so the
  // signature proper starts at index 10.
  std::string line(74, '\0');
  line[0] = 'E';
  line[1] = 'D';
  // Gives neighbouring bytes different values, so a change at the wrong place would show. Index 10
  // holds 30.
  for (std::size_t i = 2; i < line.size(); ++i) line[i] = static_cast<char>(i * 3);
  return "untrusted comment: signature from minisign secret key\n" + base64_encode(line) +
         "\ntrusted comment: version:0.1.12\n" + base64_encode(std::string(64, 'g')) + "\n";
}

// value() throws when the text does not decode, which fails the calling test.
std::string decoded(const std::string& text) { return base64_decode(text).value(); }

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(Base64, KnownTextsBothWays) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
      {std::string("\xff\xfe\x00", 3), "//4A"},
  };
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(base64_encode(bytes), text);
    EXPECT_EQ(base64_decode(text), bytes) << text;
  }
  // In turn: a length that is not a multiple of four, too much padding, a character outside the
  // alphabet, padding in the middle, and data after padding.
  for (const char* bad : {"Zg=", "Z===", "Zm9v!A==", "Zg==Zg==", "Zg=A"}) EXPECT_FALSE(base64_decode(bad)) << bad;
}

TEST_F(UpdateRoutes, OfferCanBeWithdrawnWhileThePackagesStayDownloadable) {
  ServiceSwitches switches = with_updates();
  switches.offer_update = false;
  RunningService svc(switches);
  auto res = svc.client().Get("/desktop/latest.json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 404);
  res = svc.client().Get("/desktop/packages/quadrel-0.1.12-linux-x86_64");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);

  // The same service offers the update again without a restart, so the switch is read for each
  // request.
  ASSERT_EQ(svc.control({{"offer_update", true}}), 200);
  res = svc.client().Get("/desktop/latest.json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
}

TEST_F(UpdateRoutes, BadSignatureFlipsOneBitOfEveryFileSignatureAndNothingElse) {
  const std::string good = base64_encode(minisign_file());
  // Holds a signature at the top level and one per platform. The Windows one is not in minisign's
  // layout, which tests that such text passes through unchanged.
  const nlohmann::json published = {
      {"version", "0.1.12"},
      {"url", "{{origin}}/desktop/packages/single"},
      {"signature", good},
      {"platforms",
       {{"linux-x86_64", {{"url", "{{origin}}/desktop/packages/quadrel-0.1.12-linux-x86_64"}, {"signature", good}}},
        {"windows-x86_64", {{"url", "https://elsewhere.example/w"}, {"signature", "c2ln"}}}}}};
  // Replaces the manifest written by SetUp, before the service starts.
  write("latest.json", published.dump());
  ServiceSwitches switches = with_updates();
  switches.bad_signature = true;
  RunningService svc(switches);
  auto res = svc.client().Get("/desktop/latest.json");
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200);
  const auto served = nlohmann::json::parse(res->body);

  const std::vector<std::string> original = lines_of(minisign_file());
  // Pointers to the two places that carry a minisign signature, so the same checks run on both
  // without copying the JSON.
  for (const auto* entry : {&served, &served["platforms"]["linux-x86_64"]}) {
    const std::vector<std::string> lines = lines_of(decoded((*entry)["signature"].get<std::string>()));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], original[0]);
    EXPECT_EQ(lines[2], original[2]);
    EXPECT_EQ(lines[3], original[3]);
    std::string expected = decoded(original[1]);
    // Index 10 is the first byte after the algorithm and key id. Its value 30 becomes 31, so the
    // file still parses and names the same key, but the signature differs.
    expected[10] = static_cast<char>(expected[10] ^ 0x01);
    EXPECT_EQ(decoded(lines[1]), expected);
  }
  // What is not a minisign signature is left alone; the rest of the
  // manifest is served as published.
  EXPECT_EQ(served["platforms"]["windows-x86_64"]["signature"], "c2ln");
  EXPECT_EQ(served["version"], "0.1.12");
  EXPECT_EQ(served["platforms"]["linux-x86_64"]["url"],
            "http://127.0.0.1:" + std::to_string(svc.port()) + "/desktop/packages/quadrel-0.1.12-linux-x86_64");

  ASSERT_EQ(svc.control({{"bad_signature", false}}), 200);
  res = svc.client().Get("/desktop/latest.json");
  ASSERT_TRUE(res);
  // Getting the good text back shows that the published file was never altered: the bit is flipped
  // only in the answer.
  EXPECT_EQ(nlohmann::json::parse(res->body)["signature"], good);
}

TEST_F(UpdateRoutes, TamperedPackagesDifferInOneBitAndKeepTheirSize) {
  // With 300'001 bytes the middle is index 150'000, and exactly that byte has its lowest bit
  // flipped.
  const std::size_t middle = package_.size() / 2;
  std::string expected = package_;
  expected[middle] = static_cast<char>(expected[middle] ^ 0x01);
  for (bool chunked : {false, true}) {
    SCOPED_TRACE(chunked ? "chunked" : "with length");
    ServiceSwitches switches = with_updates();
    switches.tamper_packages = true;
    switches.chunked_packages = chunked;
    RunningService svc(switches);
    auto res = svc.client().Get("/desktop/packages/quadrel-0.1.12-linux-x86_64");
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200);
    // Compared inside EXPECT_TRUE so that a failure prints the size and not 300'001 raw bytes.
    EXPECT_TRUE(res->body == expected) << "a package of " << res->body.size() << " bytes";
    if (chunked) continue;
    // A range across the flipped byte has it flipped too.
    res = svc.client().Get("/desktop/packages/quadrel-0.1.12-linux-x86_64",
                           {httplib::make_range_header({{middle - 5, middle + 5}})});
    ASSERT_TRUE(res);
    EXPECT_TRUE(res->body == expected.substr(middle - 5, 11));
  }
}

TEST_F(UpdateRoutes, CutPackagesDeclareTheWholeSizeAndCloseEarly) {
  for (bool chunked : {false, true}) {
    SCOPED_TRACE(chunked ? "chunked" : "with length");
    ServiceSwitches switches = with_updates();
    switches.cut_packages_at = 100'000;
    switches.chunked_packages = chunked;
    RunningService svc(switches);
    // raw_get keeps the bytes that came before the early close, so the cut answer itself can be
    // examined.
    const std::string answer = raw_get(svc.port(), "/desktop/packages/quadrel-0.1.12-linux-x86_64");
    const std::string head = head_of(answer);
    ASSERT_NE(head.find("200"), std::string::npos) << head;
    auto res = svc.client().Get("/desktop/packages/quadrel-0.1.12-linux-x86_64");
    // Passes both when the client reports an error and when it hands over a shorter body.
    EXPECT_FALSE(res && res->body == package_) << "a cut answer must not arrive whole";
    if (!chunked) {
      EXPECT_NE(head.find("Content-Length: " + std::to_string(package_.size())), std::string::npos) << head;
      // head_of leaves out the blank line, so 4 more characters are skipped to reach the body. It
      // must be exactly the first 100'000 bytes of the package.
      EXPECT_TRUE(answer.substr(head.size() + 4) == package_.substr(0, 100'000))
          << answer.size() - head.size() - 4 << " bytes of body";
    } else {
      // A complete chunked body ends with a chunk of size 0. Its absence is what tells a client
      // that the package was cut, since no length was declared.
      EXPECT_EQ(answer.find("\r\n0\r\n\r\n"), std::string::npos) << "no last chunk";
    }
  }
}

}  // namespace
}  // namespace quadrel_refsvc::testing
