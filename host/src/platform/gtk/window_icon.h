// The window icon at every embedded size, optionally with a badge image over
// its lower-right corner. Always rebuilt from the pristine icon, so badges
// never pile up. Only X11 desktops show it; the tray shows the badge too.
#pragma once

#include <gtk/gtk.h>

#include <optional>

#include "platform/platform.h"
#include "platform/result.h"

namespace quadrel::gtk {

Status apply_icon(GtkWindow* window, const std::optional<platform::RgbaImage>& badge);

// The pristine icon sizes, decoded once; empty when none was embedded.
const std::vector<GdkPixbuf*>& pristine_icons();

}  // namespace quadrel::gtk
