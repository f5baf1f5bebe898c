#pragma once

#include <functional>

namespace quadrel::gtk {

bool on_main_thread();
// Queues work to the default main context; returns at once.
void post_to_main(std::function<void()> work);
// Runs work on a thread of its own, or here when no thread can be had.
void run_off_main(std::function<void()> work);

}  // namespace quadrel::gtk
