// Looks at the program's main window from another process, the way the
// system and other programs see it, for the end-to-end tests:
//   window_probe state            style, position, size, visibility, its monitor's work area, its DPI
//   window_probe resize W H       asks for that size, then prints the state
//   window_probe hit X Y          the hit-test answer at that point of the window
//   window_probe close            asks the window to close, as its close button would
//   window_probe taskbar-created  tells every top-level window that Explorer started again
//   window_probe message-box      the texts of the program's message box (UTF-8), then presses its OK
//   window_probe dialogs          every shown dialog window (message boxes, task dialogs, installer
//                                 pages): "title<TAB>…", "awareness<TAB><its DPI awareness>", then
//                                 "<class><TAB><checked><TAB><text>" for
//                                 each shown control with a text (checked: 1, 0, or - when no check box)
//   window_probe press TEXT       presses the shown button of a dialog whose text is TEXT ('&' ignored)
//   window_probe details          the lines of the shown list views of dialogs (an installer's details)
//   window_probe record FILE ARG  appends ARG and a line feed to FILE: a stand-in for the program the
//                                 system opens an address with
// Lines of key=value on standard output; status 2 when there is no window.
#include <windows.h>
#include <commctrl.h>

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
    // The monitor's work area and the window's DPI, as the window sees them.
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
    std::printf("work_x=%ld\nwork_y=%ld\nwork_width=%ld\nwork_height=%ld\ndpi=%u\n", monitor.rcWork.left,
                monitor.rcWork.top, monitor.rcWork.right - monitor.rcWork.left,
                monitor.rcWork.bottom - monitor.rcWork.top, ::GetDpiForWindow(window));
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

std::string utf8(const std::wstring& text) {
    const int size =
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

std::wstring window_text(HWND window) {
    std::wstring text(static_cast<size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<size_t>(::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    // One line per control: each run of line breaks inside a text becomes one space.
    std::wstring line;
    for (wchar_t c : text) {
        const bool breaks = c == L'\r' || c == L'\n' || c == L'\t';
        if (!breaks) line.push_back(c);
        else if (line.empty() || line.back() != L' ') line.push_back(L' ');
    }
    return line;
}

std::wstring without_ampersands(std::wstring text) {
    std::wstring out;
    for (wchar_t c : text)
        if (c != L'&') out.push_back(c);
    return out;
}

std::vector<HWND> shown_dialogs() {
    std::vector<HWND> found;
    ::EnumWindows(
        [](HWND window, LPARAM list) {
            wchar_t class_name[16]{};
            ::GetClassNameW(window, class_name, 16);
            if (std::wcscmp(class_name, L"#32770") == 0 && ::IsWindowVisible(window))
                reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

std::vector<HWND> shown_controls(HWND dialog) {
    std::vector<HWND> found;
    ::EnumChildWindows(
        dialog,
        [](HWND child, LPARAM list) {
            if (::IsWindowVisible(child)) reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

bool is_check_box(HWND control) {
    wchar_t class_name[16]{};
    ::GetClassNameW(control, class_name, 16);
    const LONG_PTR type = ::GetWindowLongPtrW(control, GWL_STYLE) & BS_TYPEMASK;
    return _wcsicmp(class_name, L"Button") == 0 &&
           (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE);
}

int print_dialogs() {
    const std::vector<HWND> dialogs = shown_dialogs();
    if (dialogs.empty()) return 2;
    std::string out;
    for (HWND dialog : dialogs) {
        out += "title\t" + utf8(window_text(dialog)) + "\n";
        // 0 unaware, 1 system, 2 per monitor: how the owner process draws it.
        out += "awareness\t" + std::to_string(static_cast<int>(::GetAwarenessFromDpiAwarenessContext(
                                    ::GetWindowDpiAwarenessContext(dialog)))) + "\n";
        for (HWND control : shown_controls(dialog)) {
            const std::wstring text = window_text(control);
            if (text.empty()) continue;
            wchar_t class_name[64]{};
            ::GetClassNameW(control, class_name, 64);
            const char* checked = is_check_box(control)
                                      ? (::SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED ? "1" : "0")
                                      : "-";
            out += utf8(class_name) + "\t" + checked + "\t" + utf8(text) + "\n";
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

// Posted, not sent: what the press starts (a page's leave function, a
// program it waits for) must not hold the probe.
int press(const std::wstring& wanted) {
    for (HWND dialog : shown_dialogs()) {
        for (HWND control : shown_controls(dialog)) {
            wchar_t class_name[16]{};
            ::GetClassNameW(control, class_name, 16);
            if (_wcsicmp(class_name, L"Button") != 0 || !::IsWindowEnabled(control)) continue;
            if (without_ampersands(window_text(control)) != without_ampersands(wanted)) continue;
            const int id = ::GetDlgCtrlID(control);
            ::PostMessageW(::GetParent(control), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                           reinterpret_cast<LPARAM>(control));
            return 0;
        }
    }
    return 2;
}

// A list view answers item texts into its own process's memory: the item
// and its buffer are made there.
int print_list_views() {
    std::string out;
    bool found = false;
    for (HWND dialog : shown_dialogs()) {
        for (HWND control : shown_controls(dialog)) {
            wchar_t class_name[32]{};
            ::GetClassNameW(control, class_name, 32);
            if (_wcsicmp(class_name, L"SysListView32") != 0) continue;
            found = true;
            DWORD owner = 0;
            ::GetWindowThreadProcessId(control, &owner);
            HANDLE process = ::OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, owner);
            if (!process) return 1;
            constexpr SIZE_T TEXT_UNITS = 1024;
            auto* remote = static_cast<char*>(::VirtualAllocEx(process, nullptr, sizeof(LVITEMW) + TEXT_UNITS * 2,
                                                               MEM_COMMIT, PAGE_READWRITE));
            const LRESULT count = ::SendMessageW(control, LVM_GETITEMCOUNT, 0, 0);
            for (LRESULT i = 0; remote && i < count; ++i) {
                LVITEMW item{};
                item.iSubItem = 0;
                item.cchTextMax = TEXT_UNITS;
                item.pszText = reinterpret_cast<LPWSTR>(remote + sizeof(LVITEMW));
                ::WriteProcessMemory(process, remote, &item, sizeof item, nullptr);
                const LRESULT units = ::SendMessageW(control, LVM_GETITEMTEXTW, static_cast<WPARAM>(i),
                                                     reinterpret_cast<LPARAM>(remote));
                std::wstring text(static_cast<size_t>(units), L'\0');
                ::ReadProcessMemory(process, remote + sizeof(LVITEMW), text.data(), text.size() * 2, nullptr);
                out += utf8(text) + "\n";
            }
            if (remote) ::VirtualFreeEx(process, remote, 0, MEM_RELEASE);
            ::CloseHandle(process);
        }
    }
    if (!found) return 2;
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

int record(const wchar_t* file, const std::wstring& argument) {
    FILE* out = _wfopen(file, L"ab");
    if (!out) return 1;
    const std::string line = utf8(argument) + "\n";
    std::fwrite(line.data(), 1, line.size(), out);
    std::fclose(out);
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
    if (command == L"dialogs") return print_dialogs();
    if (command == L"press" && argc == 3) return press(argv[2]);
    if (command == L"details") return print_list_views();
    if (command == L"record" && argc == 4) return record(argv[2], argv[3]);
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
