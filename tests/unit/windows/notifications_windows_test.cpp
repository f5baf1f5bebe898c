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

TEST(WindowsNotifications, LongTextsAreCutToTheirFieldsAtACharacterBoundary) {
    const struct {
        std::string title, body;
        std::wstring title_kept, body_kept;
    } cases[] = {
        // Exactly the room: kept whole.
        {std::string(63, 'a'), std::string(255, 'b'), std::wstring(63, L'a'), std::wstring(255, L'b')},
        {std::string(100, 'a'), std::string(1000, 'b'), std::wstring(63, L'a'), std::wstring(255, L'b')},
        // A character outside the basic plane is two UTF-16 units: never
        // half of it at the cut.
        {std::string(62, 'a') + "𝄞", std::string(254, 'b') + "𝄞", std::wstring(62, L'a'), std::wstring(254, L'b')},
        {std::string(61, 'a') + "𝄞", "", std::wstring(61, L'a') + L"\U0001D11E", L""},
    };
    for (const auto& c : cases) {
        const NOTIFYICONDATAW data = balloon_request(nullptr, 1, nullptr, c.title, c.body);
        EXPECT_EQ(std::wstring(data.szInfoTitle), c.title_kept) << c.title.size();
        EXPECT_EQ(std::wstring(data.szInfo), c.body_kept) << c.body.size();
    }
}

}  // namespace
}  // namespace quadrel::win32
