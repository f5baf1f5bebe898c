// The geometry of a frameless window: where it starts, how small it may get,
// and which edge a point over it grabs. Sizes here are logical pixels
// (96 per inch); the window scales them by its monitor's DPI.
#pragma once

#include <windows.h>

namespace quadrel::win32 {

// The band along every edge that resizes the window.
inline constexpr int RESIZE_BAND = 5;

int scaled(int logical, UINT dpi);

// The size centred in the work area; a work area smaller than the size
// keeps the top-left corner on it.
RECT centred(SIZE size, const RECT& work_area);

// The size a window opens with on a monitor: the wanted size, at least the
// minimum, and never more than the work area in either direction (a
// minimum the work area cannot hold gives way to it).
SIZE fitted(SIZE wanted, SIZE minimum, const RECT& work_area);

// HTLEFT, HTTOPRIGHT, … within `band` of the edges of `window`, else
// HTCLIENT. A maximized window has no edges to grab.
LRESULT frame_hit(POINT screen_point, const RECT& window, int band, bool maximized);

}  // namespace quadrel::win32
