/*
 * Flashes the taskbar button when the foreground window and minimized state suggest the user isn't
 * looking at the window.
 */
#include "platform/win32/attention.h"

namespace quadrel::win32 {

bool attention_needed(bool active, bool minimized) { return !active || minimized; }

FLASHWINFO attention_flash(HWND window) {
    FLASHWINFO flash{};
    flash.cbSize = sizeof flash;
    flash.hwnd = window;
    // Without FLASHW_CAPTION the title bar does not flash.
    flash.dwFlags = FLASHW_TRAY;
    flash.uCount = 4;
    flash.dwTimeout = 0;
    return flash;
}

void request_attention(HWND window) {
    if (!attention_needed(::GetForegroundWindow() == window, ::IsIconic(window) != FALSE)) return;
    FLASHWINFO flash = attention_flash(window);
    ::FlashWindowEx(&flash);
}

}  // namespace quadrel::win32
