// A window that asks for attention through the program's own adapter, for
// the end-to-end tests to watch from the X side:
//   attention_probe background   another window of its own has the focus
//   attention_probe active       the asking window itself has the focus
// Once the request is made the asking window is retitled "Quadrel attention
// asked": its X connection carries that after whatever the request sent, so
// a watcher that sees the new title has seen the request too.
#include <windows.h>

#include <chrono>
#include <cwchar>

#include "platform/win32/attention.h"

namespace {

HWND make_window(const wchar_t* title, int x) {
    HWND window = ::CreateWindowExW(0, L"STATIC", title, WS_OVERLAPPEDWINDOW, x, 100, 300, 200, nullptr, nullptr,
                                    ::GetModuleHandleW(nullptr), nullptr);
    ::ShowWindow(window, SW_SHOWNORMAL);
    return window;
}

void pump() {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
}

// Serves messages until the window has the focus, for up to 20 s.
bool focus(HWND window) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (::GetForegroundWindow() != window) {
        if (std::chrono::steady_clock::now() > end) return false;
        ::SetForegroundWindow(window);
        pump();
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
    return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) return 1;
    const bool background = std::wcscmp(argv[1], L"background") == 0;
    HWND asking = make_window(L"Quadrel attention probe", 100);
    if (!focus(asking)) return 3;
    if (background && !focus(make_window(L"Quadrel attention other", 600))) return 3;
    quadrel::win32::request_attention(asking);
    ::SetWindowTextW(asking, L"Quadrel attention asked");
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) ::DispatchMessageW(&message);
    return 0;
}
