// Semantic versions decide whether an update exists, so their reading and
// their precedence are checked against the semver 2.0.0 rules case by case.
#include <gtest/gtest.h>

#include "update/versao_semantica.h"

namespace quadrel::testing {
namespace {

int sign_of(std::strong_ordering o) { return o < 0 ? -1 : o > 0 ? 1 : 0; }

int compare(const char* a, const char* b) {
    auto va = ler_versao_semantica(a);
    auto vb = ler_versao_semantica(b);
    if (!va || !vb) ADD_FAILURE() << "unreadable: " << a << " / " << b;
    return va && vb ? sign_of(comparar_versoes(*va, *vb)) : 99;
}

TEST(VersaoSemantica, ReadsTheThreeNumbersAndThePreReleaseIdentifiers) {
    auto v = ler_versao_semantica("10.20.30-rc.1+build.5");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->maior, 10u);
    EXPECT_EQ(v->menor, 20u);
    EXPECT_EQ(v->correcao, 30u);
    EXPECT_EQ(v->pre_lancamento, (std::vector<std::string>{"rc", "1"}));

    auto big = ler_versao_semantica("18446744073709551615.0.0");
    ASSERT_TRUE(big);
    EXPECT_EQ(big->maior, 18446744073709551615u);
}

TEST(VersaoSemantica, PrecedenceFollowsTheRules) {
    struct Case {
        const char* a;
        const char* b;
        int expected;  // sign of a compared with b
    };
    const Case cases[] = {
        {"0.1.12", "0.1.11", 1},
        {"0.1.11", "0.1.11", 0},
        {"0.1.10", "0.1.11", -1},
        {"0.2.0", "0.1.99", 1},
        {"1.0.0", "0.99.99", 1},
        {"0.1.100", "0.1.99", 1},  // numbers, not text
        // A pre-release comes before its release, however it is named.
        {"0.1.12-rc.1", "0.1.12", -1},
        {"0.1.12-rc.1", "0.1.11", 1},
        // The chain from the semver document, each step greater than the last.
        {"1.0.0-alpha.1", "1.0.0-alpha", 1},
        {"1.0.0-alpha.beta", "1.0.0-alpha.1", 1},
        {"1.0.0-beta", "1.0.0-alpha.beta", 1},
        {"1.0.0-beta.2", "1.0.0-beta", 1},
        {"1.0.0-beta.11", "1.0.0-beta.2", 1},
        {"1.0.0-rc.1", "1.0.0-beta.11", 1},
        {"1.0.0", "1.0.0-rc.1", 1},
        // Numeric identifiers sort below alphanumeric ones and compare as
        // numbers of any length.
        {"1.0.0-1", "1.0.0-a", -1},
        {"1.0.0-99999999999999999999999", "1.0.0-9", 1},
        {"1.0.0-A", "1.0.0-a", -1},  // ASCII order
        {"1.0.0-a-b", "1.0.0-a", 1},
        // Build metadata takes no part in precedence.
        {"0.1.12+build.1", "0.1.12+build.2", 0},
        {"0.1.12+zzz", "0.1.12", 0},
        {"1.0.0-rc.1+x", "1.0.0-rc.1", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compare(c.a, c.b), c.expected) << c.a << " vs " << c.b;
        EXPECT_EQ(compare(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
    }
}

TEST(VersaoSemantica, RefusesEverythingThatIsNotExactlyASemanticVersion) {
    for (const char* text : {"", "0.1", "0.1.12.1", "v0.1.12", "0.1.12 ", " 0.1.12", "01.1.12", "0.01.12", "0.1.012",
                             "0.1.-1", "0.1.x", "0..1", "0.1.", ".1.12", "0.1.12-", "0.1.12+", "0.1.12-rc..1",
                             "0.1.12-rc.01", "0.1.12-rc_1", "0.1.12+build..1", "0.1.12+b_1", "0.1.12-é",
                             "18446744073709551616.0.0", "+1.0.0", "1.0.0+a+b", "0x1.0.0", "1.0.0\n"})
        EXPECT_FALSE(ler_versao_semantica(text)) << "[" << text << "]";
    // What the rules allow that a stricter reader might refuse.
    for (const char* text : {"0.0.0", "1.0.0-0", "1.0.0-0a", "1.0.0-x-y-z.--", "1.0.0+0001", "1.0.0-rc.1+build-7"})
        EXPECT_TRUE(ler_versao_semantica(text)) << "[" << text << "]";
}

}  // namespace
}  // namespace quadrel::testing
