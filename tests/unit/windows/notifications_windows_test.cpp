// What the notification adapter hands to the system: the balloon's texts,
// flags and icon. Wine keeps balloons to itself (and only stubs the process
// identity they are shown under), so these are checked at the hand-over.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/win32/notifications.h"

namespace quadrel::win32 {
namespace {

TEST(WindowsNotifications, TheBalloonCarriesTitleBodyAndTheProgramsIcon) {
    HWND window = reinterpret_cast<HWND>(0x42);
    HICON icon = ::LoadIconW(nullptr, IDI_APPLICATION);
    const NOTIFYICONDATAW data =
        balloon_request(window, 7, icon, "O Quadrel continua aberto", "Ele fica na bandeja, perto do relógio.");
    EXPECT_EQ(data.cbSize, sizeof(NOTIFYICONDATAW));
    EXPECT_EQ(data.hWnd, window);
    EXPECT_EQ(data.uID, 7u);
    EXPECT_EQ(data.uFlags, static_cast<UINT>(NIF_INFO));
    EXPECT_EQ(std::wstring(data.szInfoTitle), L"O Quadrel continua aberto");
    EXPECT_EQ(std::wstring(data.szInfo), L"Ele fica na bandeja, perto do relógio.");
    EXPECT_EQ(data.dwInfoFlags, static_cast<DWORD>(NIIF_USER | NIIF_RESPECT_QUIET_TIME));
    EXPECT_EQ(data.hBalloonIcon, icon);
}

TEST(WindowsNotifications, LongTextsAreCutToTheirFieldsAtACharacterBoundaryWithAnEllipsis) {
    const std::wstring dots = L"\u2026";
    const struct {
        std::string title, body;
        std::wstring title_kept, body_kept;
    } cases[] = {
        // Exactly the room (63 and 255 units before the NUL): kept whole.
        {std::string(63, 'a'), std::string(255, 'b'), std::wstring(63, L'a'), std::wstring(255, L'b')},
        // One unit more: the last one that fits gives way to the ellipsis.
        {std::string(64, 'a'), std::string(256, 'b'), std::wstring(62, L'a') + dots, std::wstring(254, L'b') + dots},
        {std::string(100, 'a'), std::string(1000, 'b'), std::wstring(62, L'a') + dots, std::wstring(254, L'b') + dots},
        // A character outside the basic plane is two UTF-16 units: never
        // half of it before the ellipsis.
        {std::string(61, 'a') + "𝄞" + "a", std::string(253, 'b') + "𝄞" + "b", std::wstring(61, L'a') + dots,
         std::wstring(253, L'b') + dots},
        {std::string(60, 'a') + "𝄞" + "aa", "", std::wstring(60, L'a') + L"\U0001D11E" + dots, L""},
        // Two UTF-8 bytes, one unit: counted as one.
        {std::string(60, 'a') + "çãé", "", std::wstring(60, L'a') + L"çãé", L""},
        {std::string(60, 'a') + "çãéí", "", std::wstring(60, L'a') + L"çã" + dots, L""},
        // The core's 120 code points of a title, half of them outside the
        // basic plane: far over the room, cut between two of them.
        {[] { std::string t; for (int i = 0; i < 60; ++i) t += "é😀"; return t; }(), "",
         [] { std::wstring t; for (int i = 0; i < 20; ++i) t += L"é\U0001F600"; return t + L"é"; }() + dots, L""},
    };
    for (const auto& c : cases) {
        const NOTIFYICONDATAW data = balloon_request(nullptr, 1, nullptr, c.title, c.body);
        EXPECT_EQ(std::wstring(data.szInfoTitle), c.title_kept) << c.title.size();
        EXPECT_EQ(std::wstring(data.szInfo), c.body_kept) << c.body.size();
    }
}

}  // namespace
}  // namespace quadrel::win32
