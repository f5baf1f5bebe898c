// The application icon in the user's icon theme folder, for a per-user
// install: its desktop entry names the icon by the application id, which
// only the package would otherwise provide.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/gtk/embedded.h"
#include "platform/result.h"

namespace quadrel::gtk {

inline constexpr std::string_view ICON_NAME = "com.orvalis.quadrel";

// The width of a PNG file as its header gives it; none when the bytes are
// not a PNG, or one that is not square.
std::optional<std::uint32_t> png_square_size(const embedded::Blob& png);

// $XDG_DATA_HOME/icons/hicolor/<n>x<n>/apps/com.orvalis.quadrel.png.
std::string user_icon_path(const std::string& data_home, std::uint32_t size);

// Writes each icon to its size's folder; a file that already holds the same
// bytes is left alone, so a start that changes nothing writes nothing.
Status install_user_icons(const std::string& data_home, const std::vector<embedded::Blob>& icons);

}  // namespace quadrel::gtk
