#include "platform/win32/badge_image.h"

#include <shobjidl.h>

#include <vector>

#include "system/win32/util/handle.h"
#include "system/win32/util/texto_erro_sistema.h"

namespace quadrel::win32 {

HICON icon_from_rgba(const platform::RgbaImage& image) {
    const std::size_t pixels = std::size_t{image.width} * image.height;
    if (pixels == 0 || image.width > 256 || image.height > 256 || image.rgba.size() != pixels * 4) return nullptr;

    BITMAPV5HEADER header{};
    header.bV5Size = sizeof header;
    header.bV5Width = static_cast<LONG>(image.width);
    header.bV5Height = -static_cast<LONG>(image.height);  // rows top to bottom, as given
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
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

Status set_overlay_icon(HWND window, const std::optional<platform::RgbaImage>& image) {
    IconHandle icon;
    if (image) {
        icon.reset(icon_from_rgba(*image));
        if (!icon) return Erro{"Não foi possível criar o ícone do contador."};
    }
    ITaskbarList3* taskbar = nullptr;
    HRESULT result = ::CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                                        reinterpret_cast<void**>(&taskbar));
    if (SUCCEEDED(result)) {
        result = taskbar->HrInit();
        if (SUCCEEDED(result)) result = taskbar->SetOverlayIcon(window, icon.get(), L"");
        taskbar->Release();
    }
    icon.close();
    if (FAILED(result)) return Erro{texto_erro_sistema(static_cast<unsigned long>(result))};
    return {};
}

}  // namespace quadrel::win32
