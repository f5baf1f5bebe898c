// The tray icon's image as StatusNotifierItem hosts read it: every size of
// the window icon as (width, height, ARGB32 pixels in network byte order).
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <vector>

#include "platform/gtk/tray/gvariant_ptr.h"

namespace quadrel::gtk {

// An a(iiay) value; an empty array when there are no icons.
GVariantPtr icon_pixmaps(const std::vector<GdkPixbuf*>& icons);

}  // namespace quadrel::gtk
