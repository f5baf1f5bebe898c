#include "platform/win32/main_timer.h"

#include <map>
#include <utility>

namespace quadrel::win32 {
namespace {

// Thread timers carry no pointer of their own: each armed one is found here.
std::map<UINT_PTR, MainTimer*>& armed_timers() {
    static std::map<UINT_PTR, MainTimer*> timers;
    return timers;
}

}  // namespace

void MainTimer::start(std::chrono::milliseconds after, std::function<void()> work) {
    stop();
    id_ = ::SetTimer(nullptr, 0, static_cast<UINT>(after.count() > 0 ? after.count() : 1), fired);
    if (id_ == 0) return;
    work_ = std::move(work);
    armed_timers()[id_] = this;
}

void MainTimer::stop() {
    if (id_ == 0) return;
    ::KillTimer(nullptr, id_);
    armed_timers().erase(id_);
    id_ = 0;
    work_ = nullptr;
}

void CALLBACK MainTimer::fired(HWND, UINT, UINT_PTR id, DWORD) {
    ::KillTimer(nullptr, id);
    auto found = armed_timers().find(id);
    if (found == armed_timers().end()) return;
    MainTimer* timer = found->second;
    armed_timers().erase(found);
    timer->id_ = 0;
    // The work may start the timer again, or end its owner.
    std::function<void()> work = std::move(timer->work_);
    timer->work_ = nullptr;
    if (work) work();
}

}  // namespace quadrel::win32
