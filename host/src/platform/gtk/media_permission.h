// The web engine's permission requests for one web view. Camera and
// microphone from the pages that may ask are put to the user in a dialog;
// everything else (location, the page's own notifications, screen capture,
// any other page) is refused without asking.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "bridge/permissao_midia.h"

namespace quadrel::gtk {

inline constexpr const char* MEDIA_DIALOG_TITLE = "Câmera e microfone";

// The answers live as long as the view: for the run.
void answer_permission_requests(GtkWindow* window, WebKitWebView* view, PermissoesMidia permissions);

}  // namespace quadrel::gtk
