/*
 * Checks when a window should ask for attention and what flash request is built for it, using
 * plain values so no real window is needed.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/win32/attention.h"

namespace quadrel::win32 {
namespace {

TEST(WindowsAttention, FlashesUnlessTheWindowIsActiveAndNotMinimized) {
    const struct {
        bool active, minimized, flash;
    } cases[] = {{true, false, false}, {true, true, true}, {false, false, true}, {false, true, true}};
    for (const auto& c : cases)
        EXPECT_EQ(attention_needed(c.active, c.minimized), c.flash) << c.active << c.minimized;
}

TEST(WindowsAttention, TheTaskbarButtonFlashesFourTimesAtTheDefaultRate) {
    HWND window = reinterpret_cast<HWND>(0x1234);
    const FLASHWINFO flash = attention_flash(window);
    EXPECT_EQ(flash.cbSize, sizeof(FLASHWINFO));
    EXPECT_EQ(flash.hwnd, window);
    // FLASHW_TRAY alone leaves the caption unflashed, and with no timer flag the count ends the
    // flashing.
    EXPECT_EQ(flash.dwFlags, static_cast<DWORD>(FLASHW_TRAY));
    EXPECT_EQ(flash.uCount, 4u);
    EXPECT_EQ(flash.dwTimeout, 0u);
}

}  // namespace
}  // namespace quadrel::win32
