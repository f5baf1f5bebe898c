// The web engine's permission requests for one web view. Camera and
// microphone go to the host as media requests, each answered later through
// the engine's deferral once the host has decided (asking the user when it
// must); everything else (location, the page's own notifications, the
// clipboard, sensors) is refused without asking. No answer is kept in the
// engine's profile: they hold for the run, as the host keeps them.
#pragma once

#include <functional>

#include "platform/platform.h"
#include "platform/win32/webview2_sdk.h"

namespace quadrel::win32 {

using MediaRequested = std::function<void(const platform::MediaRequest&, platform::MediaAnswer)>;

// Main thread. Without media_requested every request is refused.
HRESULT answer_permission_requests(ICoreWebView2* view, MediaRequested media_requested);

}  // namespace quadrel::win32
