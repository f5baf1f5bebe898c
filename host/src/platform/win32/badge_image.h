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

// nullopt removes the overlay. Needs COM on the calling thread.
Status set_overlay_icon(HWND window, const std::optional<platform::RgbaImage>& image);

}  // namespace quadrel::win32
