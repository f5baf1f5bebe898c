// The counter image drawn over an icon: the window icon on X11 and the tray
// icon on every desktop use the same composition.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <optional>
#include <vector>

#include "platform/platform.h"

namespace quadrel::gtk {

// A copy of icon with badge blended over its lower-right corner at the
// badge's own size (clipped to the icon).
GdkPixbuf* compose_badge(GdkPixbuf* icon, const platform::RgbaImage& badge);

// Every icon with the badge over it, or a new reference to each plain icon
// when there is none; the caller unrefs them.
std::vector<GdkPixbuf*> badged_icons(const std::vector<GdkPixbuf*>& icons,
                                     const std::optional<platform::RgbaImage>& badge);

}  // namespace quadrel::gtk
