#include "platform/gtk/tray/status_notifier_watcher.h"

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/tray/gvariant_ptr.h"

namespace quadrel::gtk {
namespace {

constexpr const char* WATCHER_PATH = "/StatusNotifierWatcher";
constexpr const char* WATCHER_INTERFACE = "org.kde.StatusNotifierWatcher";
// Start-up waits for these answers on the main thread; a watcher that does
// not answer within this time is as good as none.
constexpr int CALL_TIMEOUT_MS = 5000;

}  // namespace

std::string dbus_error_text(GError* error) {
    if (!error) return "erro desconhecido";
    if (g_dbus_error_is_remote_error(error)) g_dbus_error_strip_remote_error(error);
    return error->message;
}

Result<std::string> find_tray_watcher(GDBusConnection* bus) {
    GError* raw_error = nullptr;
    GVariantPtr owner(g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "GetNameOwner",
                                                  g_variant_new("(s)", WATCHER_NAME), G_VARIANT_TYPE("(s)"),
                                                  G_DBUS_CALL_FLAGS_NONE, CALL_TIMEOUT_MS, nullptr, &raw_error));
    GErrorPtr error(raw_error);
    if (!owner) {
        if (g_dbus_error_is_remote_error(error.get())) {
            GCharPtr name(g_dbus_error_get_remote_error(error.get()));
            if (g_strcmp0(name.get(), "org.freedesktop.DBus.Error.NameHasNoOwner") == 0)
                return Erro{"nenhuma área de notificação na sessão (ninguém oferece org.kde.StatusNotifierWatcher)"};
        }
        return Erro{"org.kde.StatusNotifierWatcher: " + dbus_error_text(error.get())};
    }
    const gchar* unique_name = nullptr;
    g_variant_get(owner.get(), "(&s)", &unique_name);
    std::string watcher = unique_name;

    raw_error = nullptr;
    GVariantPtr reply(g_dbus_connection_call_sync(
        bus, watcher.c_str(), WATCHER_PATH, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", WATCHER_INTERFACE, "IsStatusNotifierHostRegistered"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, CALL_TIMEOUT_MS, nullptr, &raw_error));
    error.reset(raw_error);
    if (!reply) return Erro{"org.kde.StatusNotifierWatcher: " + dbus_error_text(error.get())};
    GVariantPtr boxed(g_variant_get_child_value(reply.get(), 0));
    GVariantPtr value(g_variant_get_variant(boxed.get()));
    if (!g_variant_is_of_type(value.get(), G_VARIANT_TYPE_BOOLEAN))
        return Erro{"org.kde.StatusNotifierWatcher: IsStatusNotifierHostRegistered não é booleano"};
    if (!g_variant_get_boolean(value.get()))
        return Erro{"a área de notificação da sessão não tem nenhum painel que mostre ícones"};
    return watcher;
}

Status register_with_watcher(GDBusConnection* bus, const std::string& watcher_owner, const std::string& item_name) {
    GError* raw_error = nullptr;
    GVariantPtr reply(g_dbus_connection_call_sync(bus, watcher_owner.c_str(), WATCHER_PATH, WATCHER_INTERFACE,
                                                  "RegisterStatusNotifierItem", g_variant_new("(s)", item_name.c_str()),
                                                  nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, CALL_TIMEOUT_MS, nullptr,
                                                  &raw_error));
    GErrorPtr error(raw_error);
    if (!reply) return Erro{"org.kde.StatusNotifierWatcher: " + dbus_error_text(error.get())};
    return {};
}

void register_with_watcher_async(GDBusConnection* bus, const std::string& watcher_owner,
                                 const std::string& item_name) {
    g_dbus_connection_call(bus, watcher_owner.c_str(), WATCHER_PATH, WATCHER_INTERFACE, "RegisterStatusNotifierItem",
                           g_variant_new("(s)", item_name.c_str()), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1,
                           nullptr, nullptr, nullptr);
}

}  // namespace quadrel::gtk
