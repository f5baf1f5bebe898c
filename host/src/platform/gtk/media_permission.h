// The web engine's permission requests for one web view. Camera and
// microphone, and the devices' names, go to the host as media requests (the
// host decides, asking the user when it must); everything else (location,
// the page's own notifications, screen capture) is refused without asking.
#pragma once

#include <webkit2/webkit2.h>

#include "platform/platform.h"

namespace quadrel::gtk {

// Without media_requested every request is refused. It lives as long as the view.
void answer_permission_requests(WebKitWebView* view,
                                std::function<void(const platform::MediaRequest&, platform::MediaAnswer)> media_requested);

}  // namespace quadrel::gtk
