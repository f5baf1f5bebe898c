/*
 * Installs the embedded PNG icons into the user's hicolor theme, choosing each folder from the
 * dimensions in the image's own header. An invalid icon ends the run with an error, and icons
 * handled before it stay installed.
 */
#include "platform/gtk/user_icons.h"

#include <glib.h>

#include <cstring>
#include <string_view>

#include "platform/gtk/desktop_entry.h"

namespace quadrel::gtk {
namespace {

constexpr unsigned char PNG_SIGNATURE[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

std::uint32_t big_endian(const unsigned char* p) {
    // Each of the high bytes is widened before its shift, since a promoted int would overflow at
    // 0x80 << 24. Bytes 00 00 01 00 give 256.
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

bool holds(const std::string& path, const embedded::Blob& content) {
    gchar* data = nullptr;
    gsize size = 0;
    // A missing or unreadable file counts as different, so install_user_icons goes on to write it.
    if (!g_file_get_contents(path.c_str(), &data, &size, nullptr)) return false;
    // Sizes are compared first, which keeps memcmp inside both buffers.
    bool same = size == content.size && std::memcmp(data, content.data, size) == 0;
    g_free(data);
    return same;
}

}  // namespace

std::optional<std::uint32_t> png_square_size(const embedded::Blob& png) {
    // Signature, then the IHDR chunk: length, type, width, height.
    if (png.size < 24 || std::memcmp(png.data, PNG_SIGNATURE, sizeof PNG_SIGNATURE) != 0 ||
        std::memcmp(png.data + 12, "IHDR", 4) != 0)
        return std::nullopt;
    // Eight signature bytes, four of length and four of type put the width at 16 and the height at
    // 20, ending exactly at the 24 bytes required above.
    std::uint32_t width = big_endian(png.data + 16), height = big_endian(png.data + 20);
    if (width == 0 || width != height) return std::nullopt;
    return width;
}

std::string user_icon_path(const std::string& data_home, std::uint32_t size) {
    const std::string folder = std::to_string(size) + "x" + std::to_string(size);
    return data_home + "/icons/hicolor/" + folder + "/apps/" + std::string(ICON_NAME) + ".png";
}

Status install_user_icons(const std::string& data_home, const std::vector<embedded::Blob>& icons) {
    for (const auto& icon : icons) {
        auto size = png_square_size(icon);
        if (!size) return Erro{"Ícone embutido inválido."};
        const std::string path = user_icon_path(data_home, *size);
        if (holds(path, icon)) continue;
        QUADREL_TRY(write_file_atomically(
            path, std::string_view(reinterpret_cast<const char*>(icon.data), icon.size)));
    }
    return {};
}

}  // namespace quadrel::gtk
