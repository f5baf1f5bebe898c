// The counter image over the window's taskbar button: the RGBA pixels made
// into an icon and handed to the taskbar list, which keeps its own copy.
#pragma once

#include <windows.h>

#include <optional>

#include "platform/platform.h"

namespace quadrel::win32 {

// An icon of the image's size: a 32-bit colour bitmap with the image's
// straight alpha (icons are drawn from straight alpha; premultiplying here
// would darken every half-transparent edge) and a mask that is set where the
// image is fully transparent, for the places that draw icons without alpha.
// nullptr for an empty or inconsistent image, or when the system refuses.
// The caller destroys it (DestroyIcon).
HICON icon_from_rgba(const platform::RgbaImage& image);

// The icon's own pixels, straight alpha, rows top to bottom: from its alpha
// channel, or from its mask for an icon that has none. nullopt when the
// system does not give them (a monochrome icon among them).
std::optional<platform::RgbaImage> rgba_of_icon(HICON icon);

// The icon with the badge over its lower-right corner at the badge's own
// size, clipped to the icon, blended by the badge's alpha: the same
// composition as the tray icon's on Linux (platform/gtk/badge_image.h).
platform::RgbaImage compose_badge(platform::RgbaImage icon, const platform::RgbaImage& badge);

// nullopt removes the overlay. Needs COM on the calling thread.
Status set_overlay_icon(HWND window, const std::optional<platform::RgbaImage>& image);

}  // namespace quadrel::win32
