// Looks at the program's main window from another process, the way the
// system and other programs see it, for the end-to-end tests:
//   window_probe state            style, position, size, visibility
//   window_probe resize W H       asks for that size, then prints the state
//   window_probe hit X Y          the hit-test answer at that point of the window
//   window_probe close            asks the window to close, as its close button would
//   window_probe taskbar-created  tells every top-level window that Explorer started again
//   window_probe message-box      the texts of the program's message box (UTF-8), then presses its OK
// Lines of key=value on standard output; status 2 when there is no window.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

void print_state(HWND window) {
    const LONG_PTR style = ::GetWindowLongPtrW(window, GWL_STYLE);
    RECT rect{};
    ::GetWindowRect(window, &rect);
    RECT client{};
    ::GetClientRect(window, &client);
    std::printf("caption=%d\nthickframe=%d\npopup=%d\nvisible=%d\nminimized=%d\nmaximized=%d\n",
                (style & WS_CAPTION) == WS_CAPTION, (style & WS_THICKFRAME) != 0, (style & WS_POPUP) != 0,
                ::IsWindowVisible(window) != FALSE, ::IsIconic(window) != FALSE, ::IsZoomed(window) != FALSE);
    std::printf("x=%ld\ny=%ld\nwidth=%ld\nheight=%ld\nclient_width=%ld\nclient_height=%ld\n", rect.left, rect.top,
                rect.right - rect.left, rect.bottom - rect.top, client.right, client.bottom);
}

BOOL CALLBACK collect_static_text(HWND child, LPARAM texts) {
    wchar_t class_name[16]{};
    ::GetClassNameW(child, class_name, 16);
    if (std::wcscmp(class_name, L"Static") == 0) {
        std::wstring text(static_cast<size_t>(::GetWindowTextLengthW(child)) + 1, L'\0');
        text.resize(static_cast<size_t>(::GetWindowTextW(child, text.data(), static_cast<int>(text.size()))));
        if (!text.empty()) reinterpret_cast<std::vector<std::wstring>*>(texts)->push_back(text);
    }
    return TRUE;
}

int read_and_dismiss_message_box() {
    HWND box = ::FindWindowW(WC_DIALOG, L"Quadrel");
    if (!box) return 2;
    std::vector<std::wstring> texts;
    ::EnumChildWindows(box, collect_static_text, reinterpret_cast<LPARAM>(&texts));
    for (const std::wstring& text : texts) {
        const std::wstring line = text + L"\n";
        const int size = ::WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), nullptr, 0,
                                               nullptr, nullptr);
        std::string utf8(static_cast<size_t>(size), '\0');
        ::WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), utf8.data(), size, nullptr,
                              nullptr);
        std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    }
    ::PostMessageW(box, WM_COMMAND, IDOK, 0);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 1;
    const std::wstring command = argv[1];
    if (command == L"taskbar-created") {
        DWORD_PTR answer = 0;
        ::SendMessageTimeoutW(HWND_BROADCAST, ::RegisterWindowMessageW(L"TaskbarCreated"), 0, 0, SMTO_ABORTIFHUNG,
                              10000, &answer);
        return 0;
    }
    if (command == L"message-box") return read_and_dismiss_message_box();
    HWND window = ::FindWindowW(L"QuadrelMainWindow", nullptr);
    if (!window) return 2;
    if (command == L"state") {
        print_state(window);
    } else if (command == L"resize" && argc == 4) {
        ::SetWindowPos(window, nullptr, 0, 0, std::wcstol(argv[2], nullptr, 10), std::wcstol(argv[3], nullptr, 10),
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        print_state(window);
    } else if (command == L"hit" && argc == 4) {
        RECT rect{};
        ::GetWindowRect(window, &rect);
        const LONG x = rect.left + std::wcstol(argv[2], nullptr, 10);
        const LONG y = rect.top + std::wcstol(argv[3], nullptr, 10);
        const LRESULT hit = ::SendMessageW(window, WM_NCHITTEST, 0, MAKELPARAM(x, y));
        std::printf("hit=%ld\n", static_cast<long>(hit));
    } else if (command == L"close") {
        ::PostMessageW(window, WM_CLOSE, 0, 0);
    } else {
        return 1;
    }
    return 0;
}
