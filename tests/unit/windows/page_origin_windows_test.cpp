// Who made a page call on Windows, from the address the engine reports for
// the calling document: the boot origin exactly, an http(s) page, or no one.
#include <gtest/gtest.h>

#include "platform/win32/boot_scheme.h"
#include "platform/win32/page_bridge.h"

namespace quadrel::win32 {
namespace {

using Kind = platform::PageOrigin::Kind;

TEST(WindowsPageOrigin, TheBootOriginExactlyIsLocalHttpPagesRemoteAndTheRestNoOne) {
    const struct {
        const char* source;
        Kind kind;
    } cases[] = {
        {"https://quadrel.localhost/index.html", Kind::Local},
        {"https://quadrel.localhost/", Kind::Local},
        {"https://QUADREL.localhost/index.html", Kind::Local},
        // Same host, another origin: not the boot page.
        {"http://quadrel.localhost/index.html", Kind::Remote},
        {"https://quadrel.localhost:8443/index.html", Kind::Remote},
        {"https://sub.quadrel.localhost/index.html", Kind::Remote},
        {"https://quadrel.localhost.example/index.html", Kind::Remote},
        {"http://localhost:3001/sala", Kind::Remote},
        {"https://app.quadrel.example/", Kind::Remote},
        {"about:blank", Kind::Unknown},
        {"data:text/html,<p>x</p>", Kind::Unknown},
        {"file:///C:/Users/u/page.html", Kind::Unknown},
        {"quadrel://localhost/index.html", Kind::Unknown},
        {"", Kind::Unknown},
        {"not a url", Kind::Unknown},
    };
    for (const auto& c : cases) {
        const platform::PageOrigin origin = attribute_origin(c.source);
        EXPECT_EQ(origin.kind, c.kind) << c.source;
        EXPECT_EQ(origin.url, c.source) << "the address as the engine gave it";
    }
}

TEST(WindowsPageOrigin, TheBootPageIsServedAtItsOwnOrigin) {
    EXPECT_EQ(boot_page_url("index.html"), "https://quadrel.localhost/index.html");
    EXPECT_TRUE(is_boot_page(boot_page_url("index.html")));
    EXPECT_FALSE(is_boot_page("https://quadrel.localhost.example/index.html"));
}

}  // namespace
}  // namespace quadrel::win32
