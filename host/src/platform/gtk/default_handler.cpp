#include "platform/gtk/default_handler.h"

#include <gdk/gdk.h>
#include <gio/gio.h>

#include "platform/gtk/gobject_ptr.h"

namespace quadrel::gtk {

Status open_with_default_handler(const std::string& uri) {
    // With the display's launch context the started program gets a startup
    // id, so the desktop brings it forward.
    GdkDisplay* display = gdk_display_get_default();
    GObjectPtr<GdkAppLaunchContext> context(display ? gdk_display_get_app_launch_context(display) : nullptr);
    GError* raw_error = nullptr;
    if (!g_app_info_launch_default_for_uri(uri.c_str(), context ? G_APP_LAUNCH_CONTEXT(context.get()) : nullptr,
                                           &raw_error)) {
        GErrorPtr error(raw_error);
        return Erro{error ? error->message : "Nenhum programa abre este endereço."};
    }
    return {};
}

}  // namespace quadrel::gtk
