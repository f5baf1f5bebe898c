// What a window's page does that the host decides on or is told of, from
// the engine's events: navigations (the host says yes or no), new windows
// (never made: the host hears of each), failed loads, and the requests a
// page may not have: every permission denied, no native message box.
#pragma once

#include "platform/platform.h"
#include "platform/win32/webview2_sdk.h"

namespace quadrel::win32 {

// Main thread; the events are called on it.
HRESULT watch_page(ICoreWebView2* view, platform::PageEvents events);

}  // namespace quadrel::win32
