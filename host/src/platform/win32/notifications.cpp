#include "platform/win32/notifications.h"

#include "system/win32/util/texto_largo.h"

namespace quadrel::win32 {
namespace {

// Copies as much of text as fits with its NUL, never half of a surrogate pair.
template <std::size_t N>
void copy_cut(wchar_t (&field)[N], const std::string& text) {
    std::wstring wide = largo_de_utf8(text);
    if (wide.size() > N - 1) {
        std::size_t cut = N - 1;
        if (cut > 0 && wide[cut - 1] >= 0xD800 && wide[cut - 1] <= 0xDBFF) --cut;
        wide.resize(cut);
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
