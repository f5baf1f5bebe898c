#include "platform/win32/notifications.h"

#include "system/win32/util/texto_largo.h"

namespace quadrel::win32 {
namespace {

// Copies text whole when it fits with its NUL; otherwise as much as leaves
// room for an ellipsis, cut between two characters (never inside a
// surrogate pair), so the reader sees that something was left out. The
// 120/240 code point rule of the page's notifications was applied before
// (signals/sinais.cpp), as on Linux: this is only the balloon's own room.
template <std::size_t N>
void copy_cut(wchar_t (&field)[N], const std::string& text) {
    static_assert(N >= 2);
    std::wstring wide = largo_de_utf8(text);
    if (wide.size() > N - 1) {
        std::size_t cut = N - 2;
        if (wide[cut - 1] >= 0xD800 && wide[cut - 1] <= 0xDBFF) --cut;
        wide.resize(cut);
        wide += L'\u2026';
    }
    wide.copy(field, wide.size());
    field[wide.size()] = L'\0';
}

}  // namespace

NOTIFYICONDATAW balloon_request(HWND window, UINT id, HICON icon, const std::string& title, const std::string& body) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window;
    data.uID = id;
    data.uFlags = NIF_INFO;
    copy_cut(data.szInfoTitle, title);
    copy_cut(data.szInfo, body);
    data.dwInfoFlags = NIIF_USER | NIIF_RESPECT_QUIET_TIME;
    data.hBalloonIcon = icon;
    return data;
}

}  // namespace quadrel::win32
