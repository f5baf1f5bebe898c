// Work carried to the thread that runs the message loop: a message-only
// window on that thread receives each piece as a posted message.
#pragma once

#include <functional>

#include "util/linha_principal.h"

namespace quadrel::win32 {

// Once, on the thread that will run the message loop, before any other call.
bool start_main_thread_queue();
bool on_main_thread();
// Never waits. Work posted after the loop ended is dropped.
void post_to_main(std::function<void()> work);
// The hop to the loop's thread as the host's logic writes it once.
inline constexpr LinhaPrincipal MAIN_LINE{on_main_thread, post_to_main};

}  // namespace quadrel::win32
