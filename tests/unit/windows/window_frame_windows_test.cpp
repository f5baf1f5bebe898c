/*
 * Checks the arithmetic that places and resizes the program's window, and the test that tells a
 * URL from a file path. The functions take plain rectangles, sizes and strings, so no window is
 * created and nothing is launched. Sizes flow from fitted into centred, and one test runs the two
 * in that order to show that the result stays inside the work area.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/win32/default_handler.h"
#include "platform/win32/window_frame.h"

namespace quadrel::win32 {
namespace {

TEST(WindowsWindowFrame, TheFiveBandAlongEachEdgeResizes) {
    const RECT window{100, 200, 1500, 1100};
    // A RECT's right and bottom lie just outside the window, so with right at 1500 the band covers
    // 1495 to 1499 and 1494 is already client. On the left it covers 100 to 104. A corner needs
    // both coordinates inside their bands.
    const struct {
        LONG x, y;
        LRESULT hit;
    } cases[] = {
        {100, 200, HTTOPLEFT},      {104, 204, HTTOPLEFT},   {105, 205, HTCLIENT},     {800, 200, HTTOP},
        {800, 204, HTTOP},          {800, 205, HTCLIENT},    {1499, 200, HTTOPRIGHT},  {1495, 650, HTRIGHT},
        {1494, 650, HTCLIENT},      {1499, 1099, HTBOTTOMRIGHT}, {800, 1095, HTBOTTOM}, {100, 1099, HTBOTTOMLEFT},
        {104, 650, HTLEFT},
    };
    for (const auto& c : cases) EXPECT_EQ(frame_hit({c.x, c.y}, window, RESIZE_BAND, false), c.hit) << c.x << "," << c.y;
    // The same point answers HTTOPLEFT in the table above; only the last argument differs.
    EXPECT_EQ(frame_hit({100, 200}, window, RESIZE_BAND, true), HTCLIENT) << "a maximized window has no edges";
}

TEST(WindowsWindowFrame, CentredInTheWorkAreaAndScaledByDpi) {
    // Half the spare room goes on each side: (1920 - 1400) / 2 = 260 and (1040 - 900) / 2 = 70.
    const RECT placed = centred({1400, 900}, {0, 0, 1920, 1040});
    EXPECT_EQ(placed.left, 260);
    EXPECT_EQ(placed.top, 70);
    EXPECT_EQ(placed.right, 1660);
    EXPECT_EQ(placed.bottom, 970);
    // Larger than the work area: the corner stays on it.
    const RECT big = centred({1400, 900}, {-1280, 0, 0, 720});
    // Plain centring would give -1280 + (1280 - 1400) / 2 = -1340, off the work area, so the left
    // and top edges are held at its corner.
    EXPECT_EQ(big.left, -1280);
    EXPECT_EQ(big.top, 0);
    EXPECT_EQ(scaled(900, 96), 900);
    // 96 dpi is the 100 % scale: 900 * 144 / 96 = 1350. Below, 5 * 120 / 96 = 6.25 gives 6.
    EXPECT_EQ(scaled(900, 144), 1350);
    EXPECT_EQ(scaled(5, 120), 6);
}

TEST(WindowsWindowFrame, TheOpeningSizeNeverExceedsTheWorkAreaAndKeepsTheMinimumWhereItFits) {
    const struct {
        SIZE wanted, minimum;
        RECT work;
        LONG width, height;
    } cases[] = {
        {{1400, 900}, {900, 600}, {0, 0, 1920, 1040}, 1400, 900},     // room enough: as configured
        {{2100, 1350}, {1350, 900}, {0, 0, 1920, 1040}, 1920, 1040},  // 150 % on a 1080p screen
        {{1400, 900}, {900, 600}, {0, 0, 1366, 728}, 1366, 728},      // 100 % on a 1366 x 768 screen
        {{2800, 1800}, {1800, 1200}, {0, 0, 1920, 1040}, 1920, 1040}, // a minimum larger than the screen gives way
        {{500, 300}, {900, 600}, {0, 0, 1920, 1040}, 900, 600},       // never below the minimum where it fits
        {{1400, 900}, {900, 600}, {-1280, 40, 0, 760}, 1280, 720},    // a monitor left of the primary
    };
    for (const auto& c : cases) {
        // The minimum raises the wanted size and the work area then caps it, so the cap wins when
        // they conflict: 2800 wanted with a minimum of 1800 ends at 1920. Width and height are
        // settled separately.
        const SIZE size = fitted(c.wanted, c.minimum, c.work);
        EXPECT_EQ(size.cx, c.width) << c.wanted.cx << "x" << c.wanted.cy;
        EXPECT_EQ(size.cy, c.height) << c.wanted.cx << "x" << c.wanted.cy;
        // Centred, the fitted size lies wholly inside the work area.
        const RECT placed = centred(size, c.work);
        EXPECT_GE(placed.left, c.work.left);
        EXPECT_GE(placed.top, c.work.top);
        EXPECT_LE(placed.right, c.work.right);
        EXPECT_LE(placed.bottom, c.work.bottom);
    }
}

TEST(WindowsOutsideHandler, OnlyAUrlSchemeIsHandedToTheShell) {
    // The scheme comes back in lower case, and an empty one means "not a URL". A single letter
    // before the colon is a drive, and a scheme must begin with a letter, which rules out "1ab:x"
    // and ":x".
    const struct {
        const char* url;
        const wchar_t* scheme;
    } cases[] = {
        {"https://example.com/", L"https"}, {"MailTo:ana@example.com", L"mailto"}, {"ms-settings:display", L"ms-settings"},
        {"C:/Windows/System32/calc.exe", L""},  {"c:\\x.exe", L""}, {"\\\\server\\share\\x.exe", L""},
        {"relative/path", L""},               {"1ab:x", L""},     {":x", L""},
    };
    for (const auto& c : cases) EXPECT_EQ(url_scheme(c.url), c.scheme) << c.url;
}

}  // namespace
}  // namespace quadrel::win32
