#pragma once

#include <functional>

namespace quadrel::gtk {

bool on_main_thread();
// Queues work to the default main context; returns at once.
void post_to_main(std::function<void()> work);

}  // namespace quadrel::gtk
