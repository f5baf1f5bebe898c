// What a window's page does that the host decides on or is told of, from
// the engine's events: navigations (the host says yes or no), new windows
// (never made: the host hears of each), failed or unanswered loads, the
// page's process ending, and the requests a page may not have: no native
// message box. Engine permissions are media_permission.h's.
#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"
#include "platform/win32/webview2_sdk.h"

namespace quadrel::win32 {

// Main thread; the events are called on it while `keep` (set here) is held:
// the view's owner drops it when the view goes.
HRESULT watch_page(ICoreWebView2* view, platform::PageEvents events, std::shared_ptr<void>& keep);

// The host is about to navigate the view to url: its answer is the window's
// own load's (a redirection elsewhere or a file goes back to the boot page).
void note_load_requested(const std::shared_ptr<void>& keep, const std::string& url);

}  // namespace quadrel::win32
