/*
 * Runs closures on one thread by posting them to a message-only window whose procedure calls them.
 * start_main_thread_queue creates the window and records its thread; until then post_to_main drops
 * the work. Delivery needs that thread to pump messages.
 */
#include "platform/win32/main_thread.h"

#include <windows.h>

#include <atomic>
#include <memory>

namespace quadrel::win32 {
namespace {

constexpr UINT RUN_WORK = WM_APP + 1;
std::atomic<HWND> queue_window{nullptr};
std::atomic<DWORD> main_thread_id{0};

LRESULT CALLBACK queue_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == RUN_WORK) {
        // Takes back the ownership post_to_main gave up, so the closure is freed after it runs.
        std::unique_ptr<std::function<void()>> work(reinterpret_cast<std::function<void()>*>(lparam));
        (*work)();
        return 0;
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

bool start_main_thread_queue() {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = queue_procedure;
    window_class.hInstance = ::GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"QuadrelMainThreadQueue";
    ::RegisterClassExW(&window_class);
    HWND window = ::CreateWindowExW(0, window_class.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                    window_class.hInstance, nullptr);
    if (!window) return false;
    // Stored before the window, so a thread that can already post also finds the right id.
    main_thread_id = ::GetCurrentThreadId();
    queue_window = window;
    return true;
}

bool on_main_thread() { return ::GetCurrentThreadId() == main_thread_id.load(); }

void post_to_main(std::function<void()> work) {
    HWND window = queue_window.load();
    if (!window) return;
    // On the heap because it must outlive this call; once posted, queue_procedure owns it.
    auto* posted = new std::function<void()>(std::move(work));
    // A full queue or a loop that is gone: the work is dropped, as it would
    // be once the loop ended.
    if (!::PostMessageW(window, RUN_WORK, 0, reinterpret_cast<LPARAM>(posted))) delete posted;
}

}  // namespace quadrel::win32
