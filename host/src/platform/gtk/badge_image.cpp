/*
 * Blends a counter image into copies of icons, leaving the originals untouched. Each result is a
 * reference the caller owns, whether it was composed or merely shared.
 */
#include "platform/gtk/badge_image.h"

#include <algorithm>

namespace quadrel::gtk {

GdkPixbuf* compose_badge(GdkPixbuf* icon, const platform::RgbaImage& badge) {
    GdkPixbuf* out = gdk_pixbuf_copy(icon);
    if (!gdk_pixbuf_get_has_alpha(out)) {
        // FALSE means no colour is turned transparent; the call returns a new pixbuf, so the first
        // copy is released.
        GdkPixbuf* with_alpha = gdk_pixbuf_add_alpha(out, FALSE, 0, 0, 0);
        g_object_unref(out);
        out = with_alpha;
    }
    // g_bytes_new copies the pixels, so the overlay does not depend on the lifetime of badge. Rows
    // are read as tightly packed, four bytes per pixel.
    GBytes* bytes = g_bytes_new(badge.rgba.data(), badge.rgba.size());
    GdkPixbuf* overlay = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(badge.width),
                                                   static_cast<int>(badge.height), static_cast<int>(badge.width) * 4);
    g_bytes_unref(bytes);
    // A 16-pixel badge on a 64-pixel icon gives w 16, x 48 and offset 48. A 32-pixel badge on a
    // 24-pixel icon gives w 24, x 0 and offset -8, which cuts its left 8 columns.
    int w = std::min<int>(static_cast<int>(badge.width), gdk_pixbuf_get_width(out));
    int h = std::min<int>(static_cast<int>(badge.height), gdk_pixbuf_get_height(out));
    int x = gdk_pixbuf_get_width(out) - w;
    int y = gdk_pixbuf_get_height(out) - h;
    // Offsets line the badge's lower-right corner up with the icon's.
    gdk_pixbuf_composite(overlay, out, x, y, w, h, gdk_pixbuf_get_width(out) - static_cast<int>(badge.width),
                         gdk_pixbuf_get_height(out) - static_cast<int>(badge.height), 1.0, 1.0, GDK_INTERP_NEAREST, 255);
    g_object_unref(overlay);
    return out;
}

std::vector<GdkPixbuf*> badged_icons(const std::vector<GdkPixbuf*>& icons,
                                     const std::optional<platform::RgbaImage>& badge) {
    std::vector<GdkPixbuf*> shown;
    shown.reserve(icons.size());
    for (GdkPixbuf* icon : icons) shown.push_back(badge ? compose_badge(icon, *badge) : GDK_PIXBUF(g_object_ref(icon)));
    return shown;
}

}  // namespace quadrel::gtk
