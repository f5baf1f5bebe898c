/*
 * Decodes the embedded PNGs on first use, keeps them for the life of the process, and builds a
 * window's icon list from them through badged_icons.
 */
#include "platform/gtk/window_icon.h"

#include "platform/gtk/badge_image.h"
#include "platform/gtk/embedded.h"

namespace quadrel::gtk {

const std::vector<GdkPixbuf*>& pristine_icons() {
    static const std::vector<GdkPixbuf*> icons = [] {
        std::vector<GdkPixbuf*> decoded;
        for (const auto& png : embedded::icon_pngs()) {
            GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
            if (loader && gdk_pixbuf_loader_write(loader, png.data, png.size, nullptr) &&
                gdk_pixbuf_loader_close(loader, nullptr)) {
                // The loader owns the pixbuf, so the extra reference keeps it alive once the
                // loader is released.
                if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader))
                    decoded.push_back(GDK_PIXBUF(g_object_ref(pixbuf)));
            }
            if (loader) g_object_unref(loader);
        }
        return decoded;
    }();
    return icons;
}

Status apply_icon(GtkWindow* window, const std::optional<platform::RgbaImage>& badge) {
    const auto& icons = pristine_icons();
    if (icons.empty()) return badge ? Status(Erro{"A janela não tem ícone."}) : Status{};
    GList* list = nullptr;
    for (GdkPixbuf* shown : badged_icons(icons, badge)) list = g_list_append(list, shown);
    gtk_window_set_icon_list(window, list);
    // Drops one reference per image, so badged_icons must hand over a reference for each, even for
    // an unchanged pristine icon; the window holds its own.
    g_list_free_full(list, g_object_unref);
    return {};
}

}  // namespace quadrel::gtk
