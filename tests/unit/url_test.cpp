// The host's URL reading, the same on every system: what each part of an
// address becomes, which texts are not addresses, and the origin comparison.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "util/url.h"

namespace quadrel::testing {
namespace {

using namespace std::string_view_literals;

struct CasoUrl {
    std::string_view texto;
    // scheme|userinfo|host|port|path|query|fragment, "-" for an absent
    // query or fragment; nullptr: not an absolute address.
    const char* partes;
};

// Joins the seven parts so that one string comparison checks them all and a failure prints them
// together. A missing port shows as -1, as in "http||h|-1|/x|-|-". A query that is present but
// empty would leave nothing between its bars, which keeps it distinct from an absent one.
std::string juntar(const UrlAnalisada& u) {
    return u.esquema + "|" + u.usuario + "|" + u.host + "|" + std::to_string(u.porta) + "|" + u.caminho + "|" +
           u.consulta.value_or("-") + "|" + u.fragmento.value_or("-");
}

TEST(AnalisarUrl, PartsOfEachAddressAndTheTextsThatAreNone) {
    const CasoUrl casos[] = {
        {"http://localhost:3001", "http||localhost|3001||-|-"},
        {"HTTP://LocalHost:3001/Room/a?b=1#c", "http||localhost|3001|/Room/a|b=1|c"},
        {"http://localhost.evil.example:3001/", "http||localhost.evil.example|3001|/|-|-"},
        {"http://u:p@h:80/x", "http|u:p|h|80|/x|-|-"},
        {"http://[::1]:8080/x", "http||::1|8080|/x|-|-"},
        {"http://h:/x", "http||h|-1|/x|-|-"},
        {"http://%6c%6fcalhost/", "http||localhost|-1|/|-|-"},
        {"http://h/a/../b/./c", "http||h|-1|/b/c|-|-"},
        {"http://h/%2e%2e/x", "http||h|-1|/x|-|-"},
        {"http://h#f?q", "http||h|-1||-|f?q"},
        {"orvalis://room/abc-123", "orvalis||room|-1|/abc-123|-|-"},
        {"orvalis:room/x", "orvalis|||-1|room/x|-|-"},
        {"file:///etc/passwd", "file|||-1|/etc/passwd|-|-"},
        {"http://[::1/", nullptr},
        {"http://localhost:3001.evil.example/", nullptr},  // a port is digits only
        {"http://h:65536/", nullptr},
        {"http://h:0x10/", nullptr},
        {"http://%31%32%37.0.0.1/", nullptr},  // an address spelled with escapes
        {"http://h/%zz", nullptr},
        {"http://h/%00", nullptr},
        {"http://h/a\0b"sv, nullptr},
        {"http://ünï.example/", nullptr},  // beyond ASCII: no IDNA form here
        {"1http://x", nullptr},
        {"://x", nullptr},
        {"/relative/path", nullptr},
        {"", nullptr},
    };
    for (const auto& caso : casos) {
        auto url = analisar_url(caso.texto);
        // This test must come first: a row without parts holds a null pointer, which may not be
        // compared with a std::string.
        if (caso.partes == nullptr) {
            // The streamed text is evaluated only when the expectation fails, that is when url
            // holds a value, so the dereference never meets an empty optional.
            EXPECT_FALSE(url) << caso.texto << " read as " << juntar(*url);
        } else if (!url) {
            ADD_FAILURE() << caso.texto << " not read";
        } else {
            EXPECT_EQ(juntar(*url), caso.partes) << caso.texto;
        }
    }
}

TEST(MesmaOrigem, SchemeHostAndEffectivePortDecide) {
    struct Caso {
        const char* a;
        const char* b;
        bool mesma;
    } casos[] = {
        {"http://localhost:3001/a", "http://LOCALHOST:3001/b?x", true},
        {"https://app.example/", "https://app.example:443/x", true},
        {"http://app.example/", "http://app.example:80", true},
        {"http://localhost:3001", "http://localhost.evil.example:3001", false},
        {"http://localhost:3001", "https://localhost:3001", false},
        {"http://localhost:3001", "http://127.0.0.1:3001", false},
        {"http://localhost:3001", "http://localhost:3002", false},
        {"file:///a", "file:///a", false},  // no host, no origin to share
    };
    for (const auto& caso : casos) {
        auto a = analisar_url(caso.a);
        auto b = analisar_url(caso.b);
        // Fatal, unlike the other checks, because the next line dereferences both results.
        ASSERT_TRUE(a && b) << caso.a << " " << caso.b;
        EXPECT_EQ(mesma_origem(*a, *b), caso.mesma) << caso.a << " " << caso.b;
    }
    // The default port is left out of the origin and the host is in lower case; 3001 is not a
    // default for http, so it stays.
    EXPECT_EQ(analisar_url("https://App.Example:443/x")->origem(), "https://app.example");
    EXPECT_EQ(analisar_url("http://localhost:3001/x")->origem(), "http://localhost:3001");
}

}  // namespace
}  // namespace quadrel::testing
