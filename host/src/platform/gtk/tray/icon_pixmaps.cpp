/*
 * Turns each window icon into a width, height and pixel-bytes triple and gathers the triples into
 * one owned array. An icon in another pixel layout is skipped, so the array can be shorter than
 * the input.
 */
#include "platform/gtk/tray/icon_pixmaps.h"

#include <cstdint>

namespace quadrel::gtk {
namespace {

std::vector<std::uint8_t> argb32_big_endian(GdkPixbuf* icon) {
    const int width = gdk_pixbuf_get_width(icon);
    const int height = gdk_pixbuf_get_height(icon);
    const int channels = gdk_pixbuf_get_n_channels(icon);
    const int stride = gdk_pixbuf_get_rowstride(icon);
    const bool alpha = gdk_pixbuf_get_has_alpha(icon);
    const guint8* pixels = gdk_pixbuf_read_pixels(icon);

    std::vector<std::uint8_t> argb;
    argb.reserve(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        // Rows can end in padding, so the step down is the stride, not width times channels.
        const guint8* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            const guint8* p = row + static_cast<std::ptrdiff_t>(x) * channels;
            // Pushing alpha first gives the same byte order on any CPU. An RGB pixel 16, 32, 48
            // without alpha becomes ff 10 20 30 in hex.
            argb.push_back(alpha ? p[3] : 0xff);
            argb.push_back(p[0]);
            argb.push_back(p[1]);
            argb.push_back(p[2]);
        }
    }
    return argb;
}

}  // namespace

GVariantPtr icon_pixmaps(const std::vector<GdkPixbuf*>& icons) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
    for (GdkPixbuf* icon : icons) {
        // Only 8-bit RGB(A) is laid out the way the conversion reads it.
        if (gdk_pixbuf_get_colorspace(icon) != GDK_COLORSPACE_RGB || gdk_pixbuf_get_bits_per_sample(icon) != 8 ||
            gdk_pixbuf_get_n_channels(icon) < 3)
            continue;
        std::vector<std::uint8_t> argb = argb32_big_endian(icon);
        // The bytes are copied into the variant, so argb may go at the end of the iteration.
        g_variant_builder_add(&builder, "(ii@ay)", gdk_pixbuf_get_width(icon), gdk_pixbuf_get_height(icon),
                              g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1));
    }
    return own_variant(g_variant_builder_end(&builder));
}

}  // namespace quadrel::gtk
