// The counter image made into an icon, read back from the icon's own
// bitmaps: what the taskbar would be handed.
#include <windows.h>

#include <objbase.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/win32/badge_image.h"

namespace quadrel::win32 {
namespace {

struct IconBits {
    std::vector<std::uint8_t> bgra;     // top-down
    std::vector<std::uint8_t> mask;     // one byte per pixel: 1 = transparent
};

// Reads the icon through the two bitmaps GetIconInfo hands out. These are copies the caller owns,
// so both are deleted here, while the icon stays the caller's to destroy. Width and height must be
// the icon's own, because they size the buffers and the row count GetDIBits is expected to return.
IconBits read_icon(HICON icon, int width, int height) {
    ICONINFO info{};
    EXPECT_TRUE(::GetIconInfo(icon, &info));
    IconBits bits;
    HDC screen = ::GetDC(nullptr);

    BITMAPINFO colour{};
    colour.bmiHeader.biSize = sizeof colour.bmiHeader;
    colour.bmiHeader.biWidth = width;
    // A negative height asks for rows from the top down, so byte offsets match the order of
    // RgbaImage; a positive one would give the bottom row first.
    colour.bmiHeader.biHeight = -height;
    colour.bmiHeader.biPlanes = 1;
    colour.bmiHeader.biBitCount = 32;
    colour.bmiHeader.biCompression = BI_RGB;
    bits.bgra.resize(std::size_t(width) * height * 4);
    EXPECT_EQ(::GetDIBits(screen, info.hbmColor, 0, height, bits.bgra.data(), &colour, DIB_RGB_COLORS), height);

    // The mask as 32-bit pixels too: black is opaque, white transparent.
    std::vector<std::uint8_t> mask(std::size_t(width) * height * 4);
    EXPECT_EQ(::GetDIBits(screen, info.hbmMask, 0, height, mask.data(), &colour, DIB_RGB_COLORS), height);
    // GetDIBits has widened each mask bit to a grey pixel of four bytes, so the first byte of each
    // group is enough to tell black from white.
    for (std::size_t i = 0; i < mask.size(); i += 4) bits.mask.push_back(mask[i] ? 1 : 0);

    ::ReleaseDC(nullptr, screen);
    ::DeleteObject(info.hbmColor);
    ::DeleteObject(info.hbmMask);
    return bits;
}

TEST(WindowsOverlayIcon, PixelsComeBackAsGivenWithStraightAlpha) {
    // Odd sizes: the mask's rows are padded, the colour rows are not.
    for (auto [width, height] : {std::pair{3u, 2u}, std::pair{17u, 5u}, std::pair{64u, 64u}}) {
        platform::RgbaImage image{width, height, {}};
        for (std::uint32_t i = 0; i < width * height; ++i) {
            // Alpha cycles through 0, 128 and 255, so clear, half and opaque pixels sit side by
            // side. The colours differ per channel and wrap in a byte: at i = 201, 200 - i becomes
            // 255.
            const auto alpha = static_cast<std::uint8_t>(i % 3 == 0 ? 0 : i % 3 == 1 ? 128 : 255);
            image.rgba.insert(image.rgba.end(), {static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(200 - i),
                                                 static_cast<std::uint8_t>(i * 13 + 1), alpha});
        }
        HICON icon = icon_from_rgba(image);
        ASSERT_NE(icon, nullptr) << width << "x" << height;
        const IconBits bits = read_icon(icon, static_cast<int>(width), static_cast<int>(height));
        for (std::uint32_t i = 0; i < width * height; ++i) {
            const std::uint8_t* rgba = &image.rgba[i * 4];
            const std::uint8_t* bgra = &bits.bgra[i * 4];
            // Windows stores blue first, so channels 0 and 2 trade places. Exact equality also
            // rules out premultiplied colour: pixel 1 has green 199 at alpha 128, which
            // premultiplying would bring down to about 100.
            ASSERT_EQ(bgra[0], rgba[2]) << "blue of pixel " << i << " in " << width << "x" << height;
            ASSERT_EQ(bgra[1], rgba[1]) << "green of pixel " << i;
            ASSERT_EQ(bgra[2], rgba[0]) << "red of pixel " << i;
            ASSERT_EQ(bgra[3], rgba[3]) << "alpha of pixel " << i;
            // Only alpha 0 sets the mask; a pixel at 128 counts as opaque there and gets its
            // translucency from the alpha channel.
            ASSERT_EQ(bits.mask[i], rgba[3] == 0 ? 1 : 0) << "mask of pixel " << i;
        }
        ::DestroyIcon(icon);
    }
}

TEST(WindowsOverlayIcon, InconsistentImagesMakeNoIcon) {
    // The byte count has to equal width * height * 4 and neither side may be zero: 2x2 needs 16
    // bytes, so 15 is refused, and 2x0 is refused although it carries 16.
    EXPECT_EQ(icon_from_rgba({0, 0, {}}), nullptr);
    EXPECT_EQ(icon_from_rgba({2, 2, std::vector<std::uint8_t>(15)}), nullptr);
    EXPECT_EQ(icon_from_rgba({2, 0, std::vector<std::uint8_t>(16)}), nullptr);
}

TEST(WindowsOverlayIcon, TheTaskbarTakesAnIconAndItsRemoval) {
    // The taskbar's overlay interface is a COM object, so this thread enters an apartment before
    // the first call and leaves it after the window is destroyed.
    ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    HWND window = ::CreateWindowExW(0, L"STATIC", L"overlay", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                                    nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    platform::RgbaImage image{2, 2, std::vector<std::uint8_t>(16, 255)};
    EXPECT_TRUE(set_overlay_icon(window, image));
    EXPECT_TRUE(set_overlay_icon(window, std::nullopt));
    // An image without pixel bytes is an error, unlike nullopt, which asks for the overlay to be
    // removed and succeeds.
    EXPECT_FALSE(set_overlay_icon(window, platform::RgbaImage{2, 2, {}}));
    ::DestroyWindow(window);
    ::CoUninitialize();
}

// The pixel must hold exactly four bytes, R, G, B, A, or the result's size would not fit its width
// and height.
platform::RgbaImage filled(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> pixel) {
    platform::RgbaImage image{width, height, {}};
    for (std::uint32_t i = 0; i < width * height; ++i) image.rgba.insert(image.rgba.end(), pixel.begin(), pixel.end());
    return image;
}

// Pixels lie row by row, four bytes each: (1, 1) in an image 2 wide starts at byte (1 * 2 + 1) * 4
// = 12. Coordinates are not checked, so they must lie inside the image.
std::vector<std::uint8_t> pixel_at(const platform::RgbaImage& image, std::uint32_t x, std::uint32_t y) {
    const auto* p = &image.rgba[(std::size_t{y} * image.width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// The tray's counter: the badge over the icon's lower-right corner, as the
// Linux tray draws it.
TEST(WindowsOverlayIcon, TheBadgeIsBlendedOverTheIconsLowerRightCorner) {
    // A 2x2 badge on a 4x4 icon starts at (2, 2), so the badge's pixel (0, 0) falls on the icon's
    // (2, 2) and its (1, 0) on (3, 2).
    const platform::RgbaImage icon = filled(4, 4, {0, 0, 255, 255});
    platform::RgbaImage badge = filled(2, 2, {255, 0, 0, 255});
    badge.rgba[3] = 0;      // its upper-left pixel transparent: the icon shows through
    badge.rgba[4 + 3] = 128;  // its upper-right one half: a blend of both
    const platform::RgbaImage out = compose_badge(icon, badge);
    ASSERT_EQ(out.rgba.size(), icon.rgba.size());
    // At (3, 2) red is 255 * 128 / 255 = 128 and blue is 255 * 127 / 255 = 127; alpha stays 255
    // because the icon below is opaque.
    const struct {
        std::uint32_t x, y;
        std::vector<std::uint8_t> pixel;
    } cases[] = {
        {0, 0, {0, 0, 255, 255}}, {1, 1, {0, 0, 255, 255}},   // outside the badge
        {2, 2, {0, 0, 255, 255}},                              // under its transparent pixel
        {3, 2, {128, 0, 127, 255}},                            // half and half
        {2, 3, {255, 0, 0, 255}}, {3, 3, {255, 0, 0, 255}},    // the badge
    };
    for (const auto& c : cases) EXPECT_EQ(pixel_at(out, c.x, c.y), c.pixel) << c.x << "," << c.y;

    // On a transparent icon the badge keeps its own colour and alpha.
    const platform::RgbaImage clear = compose_badge(filled(2, 2, {0, 0, 0, 0}), filled(1, 1, {10, 20, 30, 128}));
    // Blending with the clear pixel's black would darken the colour, so 10, 20, 30 must come
    // through unchanged at alpha 128.
    EXPECT_EQ(pixel_at(clear, 1, 1), (std::vector<std::uint8_t>{10, 20, 30, 128}));
    EXPECT_EQ(pixel_at(clear, 0, 0), (std::vector<std::uint8_t>{0, 0, 0, 0}));

    // A badge larger than the icon: its lower-right part, clipped.
    platform::RgbaImage big = filled(3, 3, {0, 255, 0, 255});
    // Byte 32 is the red of pixel 8, at (2, 2); added to its green it makes yellow, which marks
    // the corner that must survive clipping.
    big.rgba[(3 * 3 - 1) * 4] = 255;  // its last pixel yellow
    const platform::RgbaImage clipped = compose_badge(filled(2, 2, {0, 0, 0, 255}), big);
    // Aligning the lower-right corners shifts the badge by 2 - 3 = -1, so the icon's (1, 1) shows
    // the badge's (2, 2) and its (0, 0) shows the badge's (1, 1).
    EXPECT_EQ(pixel_at(clipped, 1, 1), (std::vector<std::uint8_t>{255, 255, 0, 255}));
    EXPECT_EQ(pixel_at(clipped, 0, 0), (std::vector<std::uint8_t>{0, 255, 0, 255}));
}

// Goes from pixels to an icon and back, with unequal sides so that swapped dimensions would show.
// The icon is destroyed before the checks, so the result has to stand without it.
TEST(WindowsOverlayIcon, AnIconsPixelsAreReadBackFromItsBitmaps) {
    platform::RgbaImage image = filled(5, 3, {10, 20, 30, 255});
    image.rgba[3] = 0;
    image.rgba[4 + 3] = 90;
    HICON icon = icon_from_rgba(image);
    ASSERT_NE(icon, nullptr);
    const auto back = rgba_of_icon(icon);
    ::DestroyIcon(icon);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width, 5u);
    EXPECT_EQ(back->height, 3u);
    EXPECT_EQ(pixel_at(*back, 1, 0)[3], 90);
    EXPECT_EQ(pixel_at(*back, 4, 2), (std::vector<std::uint8_t>{10, 20, 30, 255}));
    // A null icon gives an empty result rather than an image of size zero.
    EXPECT_FALSE(rgba_of_icon(nullptr));
}

}  // namespace
}  // namespace quadrel::win32
