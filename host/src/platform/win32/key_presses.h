// Keys the host takes before the page sees them (reload, zoom): each taker
// sees every key going down in the view and says whether it took it; a key
// taken never reaches the page.
#pragma once

#include <functional>

#include "platform/win32/webview2_sdk.h"

namespace quadrel::win32 {

// The modifier keys held while the key went down.
struct HeldKeys {
    bool control = false;
    bool shift = false;
    bool alt = false;  // AltGr is Ctrl + Alt to Windows
    bool windows = false;
};

// Main thread, once the controller exists. An engine without the event only
// goes without the keys.
void take_key_presses(ICoreWebView2Controller* controller, std::function<bool(UINT key, HeldKeys held)> take);

}  // namespace quadrel::win32
