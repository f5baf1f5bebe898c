#include "platform/gtk/window_icon.h"

#include <algorithm>

#include "platform/gtk/embedded.h"

namespace quadrel::gtk {

const std::vector<GdkPixbuf*>& pristine_icons() {
    static const std::vector<GdkPixbuf*> icons = [] {
        std::vector<GdkPixbuf*> decoded;
        for (const auto& png : embedded::icon_pngs()) {
            GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
            if (loader && gdk_pixbuf_loader_write(loader, png.data, png.size, nullptr) &&
                gdk_pixbuf_loader_close(loader, nullptr)) {
                if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader))
                    decoded.push_back(GDK_PIXBUF(g_object_ref(pixbuf)));
            }
            if (loader) g_object_unref(loader);
        }
        return decoded;
    }();
    return icons;
}

GdkPixbuf* compose_badge(GdkPixbuf* icon, const platform::RgbaImage& badge) {
    GdkPixbuf* out = gdk_pixbuf_copy(icon);
    if (!gdk_pixbuf_get_has_alpha(out)) {
        GdkPixbuf* with_alpha = gdk_pixbuf_add_alpha(out, FALSE, 0, 0, 0);
        g_object_unref(out);
        out = with_alpha;
    }
    GBytes* bytes = g_bytes_new(badge.rgba.data(), badge.rgba.size());
    GdkPixbuf* overlay = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(badge.width),
                                                   static_cast<int>(badge.height), static_cast<int>(badge.width) * 4);
    g_bytes_unref(bytes);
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

Status apply_icon(GtkWindow* window, const std::optional<platform::RgbaImage>& badge) {
    const auto& icons = pristine_icons();
    if (icons.empty()) return badge ? Status(Erro{"A janela não tem ícone."}) : Status{};
    GList* list = nullptr;
    for (GdkPixbuf* icon : icons) {
        GdkPixbuf* shown = badge ? compose_badge(icon, *badge) : GDK_PIXBUF(g_object_ref(icon));
        list = g_list_append(list, shown);
    }
    gtk_window_set_icon_list(window, list);
    g_list_free_full(list, g_object_unref);
    return {};
}

}  // namespace quadrel::gtk
