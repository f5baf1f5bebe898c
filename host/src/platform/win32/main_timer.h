// A one-shot timer on the main thread's message loop: the work runs there
// once the time has passed, unless stopped first. Main thread only.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>

namespace quadrel::win32 {

class MainTimer {
public:
    MainTimer() = default;
    MainTimer(const MainTimer&) = delete;
    MainTimer& operator=(const MainTimer&) = delete;
    ~MainTimer() { stop(); }

    // Replaces whatever was set before.
    void start(std::chrono::milliseconds after, std::function<void()> work);
    void stop();
    bool armed() const { return id_ != 0; }

private:
    static void CALLBACK fired(HWND, UINT, UINT_PTR id, DWORD);

    UINT_PTR id_ = 0;
    std::function<void()> work_;
};

}  // namespace quadrel::win32
