// Notifications, the attention request and the counter badge.
#include <gtest/gtest.h>

#include "signals/sinais.h"
#include "support/app_fixture.h"
#include "util/texto.h"

namespace quadrel::testing {
namespace {

// Joins whole pieces, so a multi-byte character is never split and times counts characters:
// repeat("ç", 130) is 130 code points in 260 bytes.
std::string repeat(const std::string& piece, int times) {
    std::string s;
    for (int i = 0; i < times; ++i) s += piece;
    return s;
}

// Checks the cutting helper alone first, then through notificar, which must apply 120 to the title
// and 240 to the body.
TEST(Notificar, CutsTitleAndBodyByCodePoints) {
    struct Case {
        std::string in;
        std::size_t limit;
        std::string out;
    };
    // 119 letters plus "é" are 120 code points but 121 bytes, so a cut by bytes would split the
    // last character and fail here.
    const Case cases[] = {
        {repeat("a", 120) + "é", 120, repeat("a", 120)},
        {repeat("a", 119) + "é", 120, repeat("a", 119) + "é"},
        {repeat("😀", 120), 120, repeat("😀", 120)},
        {repeat("😀", 121), 120, repeat("😀", 120)},
        {repeat("é", 241), 240, repeat("é", 240)},
        {"", 120, ""},
        {"e\xcc\x81", 1, "e"},  // a combining accent is a code point of its own
    };
    for (const auto& c : cases) EXPECT_EQ(primeiros_pontos_de_codigo(c.in, c.limit), c.out) << c.in;

    AppFixture f;
    std::optional<Status> answer;
    // The callback writes to a local and the next line reads it, so the answer has to arrive
    // before notificar returns.
    notificar(*f.app, repeat("ç", 130), repeat("b", 300), [&](Status s) { answer = s; });
    ASSERT_TRUE(answer && *answer);
    ASSERT_EQ(f.platform->notices.size(), 1u);
    EXPECT_EQ(f.platform->notices[0].title, repeat("ç", 120));
    EXPECT_EQ(f.platform->notices[0].body, repeat("b", 240));
    EXPECT_EQ(f.log(), std::vector<std::string>{"notification " + repeat("ç", 120)});
}

TEST(Notificar, DropsControlCharactersButLineFeedsAndTabs) {
    // Only the escape byte of a colour sequence goes; its printable "[31m" stays. The literal is
    // split before "d" because a hex escape would swallow that letter as another digit, and the
    // NUL case passes its length because a plain literal would end at the NUL. C1 controls are
    // matched as code points: c2 9f is dropped, while c2 a0 just above it is kept.
    const std::pair<std::string, std::string> cases[] = {
        {"linha 1\nlinha 2\tfim", "linha 1\nlinha 2\tfim"},
        {"a\rb\x1b[31mc\x07" "d\x7f", "ab[31mcd"},
        {std::string("a\0b", 3), "ab"},
        {"c1:\xc2\x85\xc2\x9f end", "c1: end"},
        {"not C1: \xc2\xa0\xc2\xa9 ç", "not C1: \xc2\xa0\xc2\xa9 ç"},
        {"x < y && <b>negrito</b> <3", "x < y && <b>negrito</b> <3"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(sem_caracteres_de_controle(in), out) << in;

    // The limit counts what is shown: controls dropped first.
    AppFixture f;
    // Cutting before filtering would spend 10 of the 120 places on carriage returns and leave only
    // 110 letters.
    notificar(*f.app, repeat("\r", 10) + repeat("t", 130), "corpo\r\n", [](Status) {});
    ASSERT_EQ(f.platform->notices.size(), 1u);
    EXPECT_EQ(f.platform->notices[0].title, repeat("t", 120));
    EXPECT_EQ(f.platform->notices[0].body, "corpo\n");
}

TEST(ChamarAtencao, AsksOnlyWhileTheWindowIsNotFocusedAndNeverShowsIt) {
    AppFixture focused;
    focused.main_window->focused = true;
    chamar_atencao(*focused.app);
    EXPECT_EQ(focused.log(), std::vector<std::string>{"main: is_focused"});

    AppFixture background;
    chamar_atencao(*background.app);
    // The whole log is compared, so any extra window call, such as showing it, would fail the
    // test.
    EXPECT_EQ(background.log(), (std::vector<std::string>{"main: is_focused", "main: request_attention"}));

    AppFixture unknown;
    // An unanswered focus query counts as not focused: the request still goes out, and its own
    // refusal stops nothing.
    unknown.main_window->failures = {{"is_focused", "no answer"}, {"request_attention", "refused"}};
    chamar_atencao(*unknown.app);
    EXPECT_EQ(unknown.log(), (std::vector<std::string>{"main: is_focused", "main: request_attention"}));

    AppFixture missing;
    missing.platform->remove_window("main");
    chamar_atencao(*missing.app);
    EXPECT_TRUE(missing.log().empty());
}

TEST(DefinirSelo, SizesAndLengthsAreCheckedBeforeTheBadgeChanges) {
    struct Case {
        std::uint32_t w, h;
        std::size_t bytes;
        bool ok;
    };
    // Valid sides run from 1 to 64 with exactly w × h × 4 bytes. 65 × 1 comes with its correct 260
    // bytes, so only the side limit can refuse it. The zero-sided cases carry 4 bytes because an
    // empty buffer would mean removal instead.
    const Case cases[] = {
        {1, 1, 4, true},          {64, 64, 16384, true},    {16, 16, 1024, true},
        {0, 16, 0 + 4, false},    {65, 1, 260, false},      {1, 65, 260, false},
        {16, 16, 1023, false},    {16, 16, 1025, false},    {0, 0, 4, false},
        // 2^31 × 2 × 4 wraps to 0 in 32 bits; 65536 × 65536 × 4 too.
        {2147483648u, 2, 4, false}, {65536, 65536, 4, false},
    };
    for (const auto& c : cases) {
        AppFixture f;
        platform::RgbaImage previous{1, 1, {1, 2, 3, 4}};
        // Set directly on the window, so the log stays empty, and its pixels differ from the 200s
        // passed below, so a refused call that still replaced it would show.
        f.main_window->badge = previous;
        Status s = definir_selo(*f.app, std::vector<std::uint8_t>(c.bytes, 200), c.w, c.h);
        EXPECT_EQ(static_cast<bool>(s), c.ok) << c.w << "x" << c.h << " " << c.bytes;
        if (!c.ok) {
            EXPECT_EQ(s.mensagem(), "Imagem do contador inválida.");
            ASSERT_TRUE(f.main_window->badge);
            EXPECT_EQ(f.main_window->badge->rgba, previous.rgba);
            EXPECT_TRUE(f.log().empty());
        } else {
            ASSERT_TRUE(f.main_window->badge);
            EXPECT_EQ(f.main_window->badge->width, c.w);
            EXPECT_EQ(f.main_window->badge->rgba.size(), c.bytes);
        }
    }
}

TEST(DefinirSelo, EmptyPixelsRemoveTheBadgeWhateverTheSizes) {
    AppFixture f;
    f.main_window->badge = platform::RgbaImage{1, 1, {1, 2, 3, 4}};
    EXPECT_TRUE(definir_selo(*f.app, {}, 0, 0));
    EXPECT_FALSE(f.main_window->badge);
    // No badge is left by now and 999 is out of range, yet the clear request is sent again and
    // succeeds.
    EXPECT_TRUE(definir_selo(*f.app, {}, 999, 7));
    EXPECT_EQ(f.log(), (std::vector<std::string>{"main: clear_badge", "main: clear_badge"}));

    // A failure to clear reaches the caller with the platform's message unchanged.
    f.main_window->failures = {{"clear_badge", "BadWindow"}};
    Status s = definir_selo(*f.app, {}, 0, 0);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.mensagem(), "BadWindow");
}

TEST(DefinirSelo, WithoutAMainWindowTheValuesAreNotEvenLookedAt) {
    AppFixture f;
    f.platform->remove_window("main");
    // Three bytes for 999 × 0 would be refused if a window existed; success shows the window is
    // looked up before validation.
    EXPECT_TRUE(definir_selo(*f.app, {1, 2, 3}, 999, 0));
}

}  // namespace
}  // namespace quadrel::testing
