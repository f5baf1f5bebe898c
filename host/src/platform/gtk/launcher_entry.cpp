#include "platform/gtk/launcher_entry.h"

#include <gio/gio.h>

namespace quadrel::gtk {

void announce_badge(const std::string& desktop_id, bool visible) {
    GApplication* app = g_application_get_default();
    GDBusConnection* bus = app ? g_application_get_dbus_connection(app) : nullptr;
    if (!bus) return;
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&properties, "{sv}", "count-visible", g_variant_new_boolean(visible));
    std::string uri = "application://" + desktop_id + ".desktop";
    g_dbus_connection_emit_signal(bus, nullptr, "/com/orvalis/quadrel/LauncherEntry",
                                  "com.canonical.Unity.LauncherEntry", "Update",
                                  g_variant_new("(sa{sv})", uri.c_str(), &properties), nullptr);
}

}  // namespace quadrel::gtk
