// Which document the user's latest press reached, and whether it may still
// start a download. WebKitGTK asks about a frame's navigations exactly as it
// asks about the top-level document's, naming no frame; so the top-level
// document reports each trusted input it receives from an isolated world of
// its own (page scripts cannot reach it, frames do not have it), and a press
// on the view that no such report follows went into a frame. Press and
// report arrive in that order: the press is the view's own event, and the
// report comes over the page process's connection before the navigation
// that the input leads to.
#pragma once

#include <webkit2/webkit2.h>

namespace quadrel::gtk {

// Main thread only; before the view's first load.
void watch_user_actions(WebKitUserContentManager* manager, WebKitWebView* view);

// The latest press on the view reached its top-level document.
bool press_reached_top_document(WebKitWebView* view);

// Downloads. A navigation the engine is about to make: one with the
// user's gesture that the top-level document made (made_by_top_document)
// arms the download allowance, once per press; any other disarms it.
void note_navigation(WebKitWebView* view, bool user_gesture, bool made_by_top_document);
// The top-level document's own answer arrived: a page disarms; a download
// takes the allowance (true) or is refused (false).
bool take_response_download(WebKitWebView* view);
void note_page_response(WebKitWebView* view);
// A download began: the one a response above took, or one the engine
// started from the user's navigation directly (a link's download
// attribute). false: it must be cancelled.
bool take_download(WebKitWebView* view);

}  // namespace quadrel::gtk
