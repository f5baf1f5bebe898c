// The pages' colour scheme as the configuration's window theme says: with a
// dark theme the service's pages are told dark (prefers-color-scheme), as on
// Linux (gtk/dark_appearance.h), whatever the system's own choice; without
// one they follow the system.
#pragma once

#include "platform/win32/webview2_sdk.h"

namespace quadrel::win32 {

// Before the first navigation, so the first page loads in it. The engine
// keeps the choice in its profile: it is given at every start either way.
// An engine without profiles (older than the setting) leaves the pages to
// the system's choice.
void prefer_page_colour_scheme(ICoreWebView2* view, bool dark);

}  // namespace quadrel::win32
