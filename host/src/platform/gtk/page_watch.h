// The engine's signals about where a view's page goes and how its loads and
// its process end, turned into the host's page events.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "platform/platform.h"

namespace quadrel::gtk {

// Main thread only. The events live as long as the view.
void watch_page(WebKitWebView* view, platform::PageEvents events);

// The address the host is about to load in a watched view. A load the engine
// starts before its page process is up reports no address of its own, and a
// failure of it must still say where the window was going.
void note_load_requested(WebKitWebView* view, const std::string& url);

}  // namespace quadrel::gtk
