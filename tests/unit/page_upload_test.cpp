// Which requests on the bridge's upload scheme may reach the bridge at all.
// The engine's view of a request is the method, the URI, the Origin header
// and the token header; only the relay's own requests have all four right.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/gtk/page_upload.h"

namespace quadrel::testing {
namespace {

using gtk::upload_request_acceptable;

constexpr const char* TOKEN = "0123456789abcdef0123456789abcdef";
constexpr const char* URL = "quadrel-ponte://localhost/invoke";
constexpr const char* ORIGIN = "https://app.example";

TEST(PageUpload, AcceptsOnlyThePostOfTheRelay) {
    struct Caso {
        const char* quem;
        const char* metodo;
        const char* uri;
        const char* origem;
        const char* ficha;
        bool aceita;
    };
    const Caso casos[] = {
        {"the relay's fetch", "POST", URL, ORIGIN, TOKEN, true},
        {"a page's own fetch or synchronous request: no token", "POST", URL, ORIGIN, nullptr, false},
        {"a guessed token", "POST", URL, ORIGIN, "0123456789abcdef0123456789abcdee", false},
        {"a token prefix", "POST", URL, ORIGIN, "0123456789abcdef", false},
        {"an empty token", "POST", URL, ORIGIN, "", false},
        {"a no-cors post: no Origin", "POST", URL, nullptr, TOKEN, false},
        {"an opaque origin", "POST", URL, "null", TOKEN, false},
        {"an empty Origin", "POST", URL, "", TOKEN, false},
        {"an image or frame load", "GET", URL, nullptr, nullptr, false},
        {"a GET with everything else right", "GET", URL, ORIGIN, TOKEN, false},
        {"a preflight", "OPTIONS", URL, ORIGIN, TOKEN, false},
        {"a lower-case method", "post", URL, ORIGIN, TOKEN, false},
        {"another path", "POST", "quadrel-ponte://localhost/other", ORIGIN, TOKEN, false},
        {"another host", "POST", "quadrel-ponte://evil/invoke", ORIGIN, TOKEN, false},
        {"a query", "POST", "quadrel-ponte://localhost/invoke?x", ORIGIN, TOKEN, false},
    };
    for (const Caso& caso : casos)
        EXPECT_EQ(upload_request_acceptable(caso.metodo, caso.uri, caso.origem, caso.ficha, TOKEN), caso.aceita)
            << caso.quem;
    EXPECT_FALSE(upload_request_acceptable("POST", URL, ORIGIN, "", "")) << "a view without a token";
}

TEST(PageUpload, TokensAreFreshAndLongEnough) {
    std::set<std::string> vistos;
    for (int i = 0; i < 100; ++i) {
        const std::string ficha = gtk::new_upload_token();
        EXPECT_EQ(ficha.size(), 32u);
        EXPECT_EQ(ficha.find_first_not_of("0123456789abcdef"), std::string::npos) << ficha;
        vistos.insert(ficha);
    }
    EXPECT_EQ(vistos.size(), 100u);
}

}  // namespace
}  // namespace quadrel::testing
