// The informational attention request: the taskbar button flashes, the
// window itself stays where it is.
#pragma once

#include <windows.h>

namespace quadrel::win32 {

// The user already looks at a window that is active and not minimized.
bool attention_needed(bool active, bool minimized);

// FLASHW_TRAY, four flashes at the system's default rate.
FLASHWINFO attention_flash(HWND window);

// Flashes the window's taskbar button unless attention_needed says no.
void request_attention(HWND window);

}  // namespace quadrel::win32
