// Page zoom for people who need larger text, as on Linux (gtk/page_zoom.h):
// Ctrl + plus (or =), Ctrl + minus, Ctrl + 0 and Ctrl + wheel, between the
// host's own levels and within its limits (window/zoom.h). The level holds
// for the run, across the pages the window shows; each start begins at 100 %.
#pragma once

#include <memory>

#include "platform/win32/webview2_sdk.h"

namespace quadrel::win32 {

// Main thread, once the controller exists; the keys are taken before the
// page sees them. The engine zooms on Ctrl + wheel by itself: its change is
// read as one of the host's steps and the host's level given back to it.
// Works while `keep` (set here) is held. An engine without the zoom factor
// or its events only goes without what it lacks.
void enable_page_zoom(ICoreWebView2Controller* controller, std::shared_ptr<void>& keep);

}  // namespace quadrel::win32
