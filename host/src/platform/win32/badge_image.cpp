/*
 * Moves pixels between the RGBA byte order of RgbaImage and the blue-first order of GDI bitmaps,
 * in both directions, and puts a counter image on the taskbar button. set_overlay_icon gets its
 * icon from icon_from_rgba. rgba_of_icon, compose_badge and icon_from_rgba fit together as a
 * chain: read an icon, blend a badge into it, make an icon again. No state is kept between calls,
 * and the icon returned by icon_from_rgba is the one GDI object that outlives its call.
 */
#include "platform/win32/badge_image.h"

#include <shobjidl.h>

#include <algorithm>
#include <vector>

#include "system/win32/util/handle.h"
#include "system/win32/util/texto_erro_sistema.h"

namespace quadrel::win32 {

HICON icon_from_rgba(const platform::RgbaImage& image) {
    const std::size_t pixels = std::size_t{image.width} * image.height;
    // The size check comes first because the loops below index rgba by width and height without
    // further tests.
    if (pixels == 0 || image.width > 256 || image.height > 256 || image.rgba.size() != pixels * 4) return nullptr;

    BITMAPV5HEADER header{};
    header.bV5Size = sizeof header;
    header.bV5Width = static_cast<LONG>(image.width);
    header.bV5Height = -static_cast<LONG>(image.height);  // rows top to bottom, as given
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    // In a little-endian 32-bit pixel these masks put blue at byte 0, green at 1, red at 2 and
    // alpha at 3, hence the swap of bytes 0 and 2 in the copy loop.
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;

    void* bits = nullptr;
    HDC screen = ::GetDC(nullptr);
    const BitmapHandle colour(::CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS,
                                                 &bits, nullptr, 0));
    ::ReleaseDC(nullptr, screen);
    if (!colour) return nullptr;
    // The pixel memory belongs to the bitmap, so out is valid only while colour lives.
    auto* out = static_cast<std::uint8_t*>(bits);
    for (std::size_t i = 0; i < pixels; ++i) {
        out[i * 4 + 0] = image.rgba[i * 4 + 2];
        out[i * 4 + 1] = image.rgba[i * 4 + 1];
        out[i * 4 + 2] = image.rgba[i * 4 + 0];
        out[i * 4 + 3] = image.rgba[i * 4 + 3];
    }
    ::GdiFlush();

    // Monochrome rows are padded to 16 bits; a set bit is transparent.
    const std::size_t stride = ((image.width + 15) / 16) * 2;
    // Starts all opaque. At width 20 a row takes 4 bytes, and the pixel at x = 10 is bit 0x20 of
    // the row's second byte.
    std::vector<std::uint8_t> mask(stride * image.height, 0);
    for (std::uint32_t y = 0; y < image.height; ++y)
        for (std::uint32_t x = 0; x < image.width; ++x)
            if (image.rgba[(std::size_t{y} * image.width + x) * 4 + 3] == 0)
                mask[y * stride + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    const BitmapHandle mask_bitmap(::CreateBitmap(static_cast<int>(image.width), static_cast<int>(image.height), 1, 1,
                                                  mask.data()));
    if (!mask_bitmap) return nullptr;
    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmColor = colour.get();
    info.hbmMask = mask_bitmap.get();
    return ::CreateIconIndirect(&info);  // copies both bitmaps
}

// GetIconInfo hands over fresh copies of both bitmaps, so once it succeeds every path must reach
// the two DeleteObject calls at the end; a bitmap that can't be used only leaves image empty.
std::optional<platform::RgbaImage> rgba_of_icon(HICON icon) {
    ICONINFO info{};
    if (!icon || !::GetIconInfo(icon, &info)) return std::nullopt;
    std::optional<platform::RgbaImage> image;
    BITMAP bitmap{};
    if (info.hbmColor && ::GetObjectW(info.hbmColor, sizeof bitmap, &bitmap) && bitmap.bmWidth > 0 &&
        bitmap.bmHeight > 0 && bitmap.bmWidth <= 256 && bitmap.bmHeight <= 256) {
        const auto width = static_cast<std::uint32_t>(bitmap.bmWidth);
        const auto height = static_cast<std::uint32_t>(bitmap.bmHeight);
        BITMAPINFO format{};
        format.bmiHeader.biSize = sizeof format.bmiHeader;
        format.bmiHeader.biWidth = bitmap.bmWidth;
        // Negative height asks for rows top to bottom; a positive one would return the picture
        // upside down.
        format.bmiHeader.biHeight = -bitmap.bmHeight;
        format.bmiHeader.biPlanes = 1;
        format.bmiHeader.biBitCount = 32;
        format.bmiHeader.biCompression = BI_RGB;
        std::vector<std::uint8_t> colour(std::size_t{width} * height * 4);
        std::vector<std::uint8_t> mask(colour.size());
        HDC screen = ::GetDC(nullptr);
        const bool read = ::GetDIBits(screen, info.hbmColor, 0, height, colour.data(), &format, DIB_RGB_COLORS) ==
                          static_cast<int>(height);
        // The mask is read in the same 32-bit format, so one index serves both buffers: a set mask
        // bit comes back white, a clear one black. A failed read is tolerated and counts as no
        // mask.
        const bool masked = info.hbmMask && ::GetDIBits(screen, info.hbmMask, 0, height, mask.data(), &format,
                                                        DIB_RGB_COLORS) == static_cast<int>(height);
        ::ReleaseDC(nullptr, screen);
        if (read) {
            // One non-zero alpha byte anywhere makes the whole alpha channel count. If all are
            // zero the mask decides, and without a readable mask every pixel becomes opaque.
            bool any_alpha = false;
            for (std::size_t i = 3; i < colour.size(); i += 4) any_alpha = any_alpha || colour[i] != 0;
            platform::RgbaImage out{width, height, std::vector<std::uint8_t>(colour.size())};
            for (std::size_t i = 0; i < colour.size(); i += 4) {
                out.rgba[i + 0] = colour[i + 2];
                out.rgba[i + 1] = colour[i + 1];
                out.rgba[i + 2] = colour[i + 0];
                // An icon without alpha is opaque wherever its mask is clear.
                out.rgba[i + 3] = any_alpha ? colour[i + 3] : (masked && mask[i] != 0 ? 0 : 255);
            }
            image = std::move(out);
        }
    }
    if (info.hbmColor) ::DeleteObject(info.hbmColor);
    if (info.hbmMask) ::DeleteObject(info.hbmMask);
    return image;
}

// Works on its own copy of icon. If either buffer doesn't match its dimensions, the icon comes
// back unchanged.
platform::RgbaImage compose_badge(platform::RgbaImage icon, const platform::RgbaImage& badge) {
    if (icon.rgba.size() != std::size_t{icon.width} * icon.height * 4 ||
        badge.rgba.size() != std::size_t{badge.width} * badge.height * 4)
        return icon;
    // The overlap of the two images. A 16-pixel badge on a 32-pixel icon covers columns 16 to 31;
    // a 40-pixel badge loses its first 8 columns.
    const std::uint32_t w = std::min(badge.width, icon.width);
    const std::uint32_t h = std::min(badge.height, icon.height);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            // Lower-right corners lined up: the badge's last column and row
            // fall on the icon's.
            const std::size_t from = (std::size_t{badge.height - h + y} * badge.width + (badge.width - w + x)) * 4;
            const std::size_t to = (std::size_t{icon.height - h + y} * icon.width + (icon.width - w + x)) * 4;
            const unsigned sa = badge.rgba[from + 3], da = icon.rgba[to + 3];
            // Straight alpha "over", in 255ths.
            const unsigned oa = sa * 255 + da * (255 - sa);
            // Both pixels are fully transparent: nothing to blend, and oa is the divisor below.
            if (oa == 0) continue;
            // Half-covering white over opaque black: sa = 128 and da = 255 give oa = 65025, each
            // colour becomes 128 and alpha 255. Adding oa / 2 rounds to nearest. The colours must
            // be written before the alpha, though da already holds the old value.
            for (int c = 0; c < 3; ++c)
                icon.rgba[to + c] = static_cast<std::uint8_t>(
                    (badge.rgba[from + c] * sa * 255 + icon.rgba[to + c] * da * (255 - sa) + oa / 2) / oa);
            icon.rgba[to + 3] = static_cast<std::uint8_t>((oa + 127) / 255);
        }
    return icon;
}

Status set_overlay_icon(HWND window, const std::optional<platform::RgbaImage>& image) {
    IconHandle icon;
    if (image) {
        icon.reset(icon_from_rgba(*image));
        // Returns before the taskbar is touched, so the present overlay stays.
        if (!icon) return Erro{"Não foi possível criar o ícone do contador."};
    }
    ITaskbarList3* taskbar = nullptr;
    HRESULT result = ::CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                                        reinterpret_cast<void**>(&taskbar));
    if (SUCCEEDED(result)) {
        // ITaskbarList requires HrInit before its other methods. Without an image icon is null,
        // which is how SetOverlayIcon clears the overlay.
        result = taskbar->HrInit();
        if (SUCCEEDED(result)) result = taskbar->SetOverlayIcon(window, icon.get(), L"");
        taskbar->Release();
    }
    icon.close();
    // Carries the first failure of the three calls, since each runs only if the one before
    // succeeded.
    if (FAILED(result)) return Erro{texto_erro_sistema(static_cast<unsigned long>(result))};
    return {};
}

}  // namespace quadrel::win32
