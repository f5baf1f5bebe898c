// Page zoom for people who need larger text: Ctrl + plus (or =), Ctrl + minus,
// Ctrl + 0 and Ctrl + wheel on the window, as in a browser. The level holds
// for the run, across the pages the window shows; each start begins at 100 %.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace quadrel::gtk {

// The keys reach the window before the page, so a page cannot keep them.
void enable_page_zoom(GtkWindow* window, WebKitWebView* view);

}  // namespace quadrel::gtk
