#pragma once

#include <functional>

#include "util/linha_principal.h"

namespace quadrel::gtk {

bool on_main_thread();
// Queues work to the default main context; returns at once.
void post_to_main(std::function<void()> work);
// The hop to the loop's thread as the host's logic writes it once.
inline constexpr LinhaPrincipal MAIN_LINE{on_main_thread, post_to_main};
// Runs work on a thread of its own, or here when no thread can be had.
void run_off_main(std::function<void()> work);

}  // namespace quadrel::gtk
