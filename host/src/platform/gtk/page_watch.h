// The engine's signals about where a view's page goes and how its loads and
// its process end, turned into the host's page events.
#pragma once

#include <webkit2/webkit2.h>

#include "platform/platform.h"

namespace quadrel::gtk {

// Main thread only. The events live as long as the view.
void watch_page(WebKitWebView* view, platform::PageEvents events);

}  // namespace quadrel::gtk
