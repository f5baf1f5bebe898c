// Work carried to the thread that runs the message loop: a message-only
// window on that thread receives each piece as a posted message.
#pragma once

#include <functional>

namespace quadrel::win32 {

// Once, on the thread that will run the message loop, before any other call.
bool start_main_thread_queue();
bool on_main_thread();
// Never waits. Work posted after the loop ended is dropped.
void post_to_main(std::function<void()> work);
// Runs work at once on the main thread, or posts it from elsewhere.
void run_on_main_now_or_later(std::function<void()> work);

}  // namespace quadrel::win32
