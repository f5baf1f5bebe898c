/*
 * Turns logical sizes, a work area and a pointer position into pixel sizes, rectangles and
 * hit-test codes, keeping no state. Window creation scales first, then fits, then centres, so all
 * three steps share physical pixels.
 */
#include "platform/win32/window_frame.h"

#include "window/tamanho_inicial.h"

namespace quadrel::win32 {

// MulDiv rounds to nearest instead of truncating: 5 at 144 DPI is 7.5 and becomes 8.
int scaled(int logical, UINT dpi) { return ::MulDiv(logical, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI); }

RECT centred(SIZE size, const RECT& work_area) {
    const LONG left = work_area.left + ((work_area.right - work_area.left) - size.cx) / 2;
    const LONG top = work_area.top + ((work_area.bottom - work_area.top) - size.cy) / 2;
    // An oversized window gives a negative offset, 1000 in 800 being -100, so it is held at the
    // work area's edge.
    RECT rect{left < work_area.left ? work_area.left : left, top < work_area.top ? work_area.top : top, 0, 0};
    rect.right = rect.left + size.cx;
    rect.bottom = rect.top + size.cy;
    return rect;
}

SIZE fitted(SIZE wanted, SIZE minimum, const RECT& work_area) {
    const Tamanho size = tamanho_que_cabe({static_cast<int>(wanted.cx), static_cast<int>(wanted.cy)},
                                          {static_cast<int>(minimum.cx), static_cast<int>(minimum.cy)},
                                          {static_cast<int>(work_area.right - work_area.left),
                                           static_cast<int>(work_area.bottom - work_area.top)});
    return {size.largura, size.altura};
}

LRESULT frame_hit(POINT point, const RECT& window, int band, bool maximized) {
    if (maximized) return HTCLIENT;
    const bool left = point.x < window.left + band;
    // A RECT's right and bottom are exclusive: with right 800 and band 5, x from 795 to 799 hits.
    const bool right = point.x >= window.right - band;
    const bool top = point.y < window.top + band;
    const bool bottom = point.y >= window.bottom - band;
    // Corners go first, since a corner point also satisfies both single-edge tests.
    if (top && left) return HTTOPLEFT;
    if (top && right) return HTTOPRIGHT;
    if (bottom && left) return HTBOTTOMLEFT;
    if (bottom && right) return HTBOTTOMRIGHT;
    if (left) return HTLEFT;
    if (right) return HTRIGHT;
    if (top) return HTTOP;
    if (bottom) return HTBOTTOM;
    return HTCLIENT;
}

}  // namespace quadrel::win32
