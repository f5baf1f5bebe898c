/*
 * Turns a badge or urgency change into one broadcast D-Bus signal over the connection the running
 * GApplication already holds, so no bus connection is opened or closed here.
 */
#include "platform/gtk/launcher_entry.h"

#include <gio/gio.h>

namespace quadrel::gtk {
namespace {

void announce(const std::string& desktop_id, const char* property, bool value) {
    GApplication* app = g_application_get_default();
    GDBusConnection* bus = app ? g_application_get_dbus_connection(app) : nullptr;
    if (!bus) return;
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&properties, "{sv}", property, g_variant_new_boolean(value));
    std::string uri = "application://" + desktop_id + ".desktop";
    // The null destination makes it a broadcast; g_variant_new ends the builder, so that needs no
    // clearing.
    g_dbus_connection_emit_signal(bus, nullptr, "/com/orvalis/quadrel/LauncherEntry",
                                  "com.canonical.Unity.LauncherEntry", "Update",
                                  g_variant_new("(sa{sv})", uri.c_str(), &properties), nullptr);
}

}  // namespace

void announce_badge(const std::string& desktop_id, bool visible) { announce(desktop_id, "count-visible", visible); }
void announce_urgent(const std::string& desktop_id, bool urgent) { announce(desktop_id, "urgent", urgent); }

}  // namespace quadrel::gtk
