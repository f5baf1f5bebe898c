#include "platform/gtk/main_thread.h"

#include <glib.h>

#include <system_error>
#include <thread>

namespace quadrel::gtk {

bool on_main_thread() { return g_main_context_is_owner(g_main_context_default()); }

void post_to_main(std::function<void()> work) {
    auto* heap = new std::function<void()>(std::move(work));
    // An idle source rather than g_main_context_invoke: even a caller on the
    // main thread gets its work after what it queued before, in order.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void run_off_main(std::function<void()> work) {
    try {
        std::thread([work]() mutable { work(); }).detach();
    } catch (const std::system_error&) {
        work();
    }
}

}  // namespace quadrel::gtk
