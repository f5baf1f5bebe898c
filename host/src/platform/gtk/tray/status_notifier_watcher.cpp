/*
 * Finds the desktop's tray watcher and announces items to it, without blocking the caller.
 * find_tray_watcher() first asks the bus who owns the watcher's name, then asks that owner whether
 * a host is there to show icons. Later calls go to the owner's unique name, so they reach the same
 * connection that answered even if the well-known name changes hands. Failures reach the callbacks
 * as text ready for display, except in the fire-and-forget registration.
 */
#include "platform/gtk/tray/status_notifier_watcher.h"

#include <memory>

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/tray/gvariant_ptr.h"

namespace quadrel::gtk {
namespace {

constexpr const char* WATCHER_PATH = "/StatusNotifierWatcher";
constexpr const char* WATCHER_INTERFACE = "org.kde.StatusNotifierWatcher";
// The start asks these questions without waiting on the main thread; a
// watcher that does not answer within this time is as good as none.
constexpr int CALL_TIMEOUT_MS = 5000;

using Answered = std::function<void(GDBusConnection* bus, GVariant* reply, GError* error)>;

// The handler must outlive this function, so it is moved to the heap and travels as user data; the
// callback takes it back and frees it after one run. Of reply and error, exactly one is non-null,
// and both are released when the handler returns, so it must copy what it keeps.
void call(GDBusConnection* bus, const char* destination, const char* path, const char* interface,
          const char* method, GVariant* parameters, const GVariantType* reply_type, GDBusCallFlags flags,
          Answered answered) {
    g_dbus_connection_call(
        bus, destination, path, interface, method, parameters, reply_type, flags, CALL_TIMEOUT_MS, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Answered> answered(static_cast<Answered*>(data));
            GError* raw_error = nullptr;
            GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw_error));
            GErrorPtr error(raw_error);
            (*answered)(G_DBUS_CONNECTION(source), reply.get(), error.get());
        },
        new Answered(std::move(answered)));
}

// The remote error name is read before dbus_error_text() strips it from the message. Only a
// missing owner gets the no-tray text; a timeout, for instance, keeps its own.
Result<std::string> unique_name_of_watcher(GVariant* reply, GError* error) {
    if (!reply) {
        if (g_dbus_error_is_remote_error(error)) {
            GCharPtr name(g_dbus_error_get_remote_error(error));
            if (g_strcmp0(name.get(), "org.freedesktop.DBus.Error.NameHasNoOwner") == 0)
                return Erro{"nenhuma área de notificação na sessão (ninguém oferece org.kde.StatusNotifierWatcher)"};
        }
        return Erro{"org.kde.StatusNotifierWatcher: " + dbus_error_text(error)};
    }
    const gchar* unique_name = nullptr;
    g_variant_get(reply, "(&s)", &unique_name);
    return std::string(unique_name);
}

Status host_registered(GVariant* reply, GError* error) {
    if (!reply) return Erro{"org.kde.StatusNotifierWatcher: " + dbus_error_text(error)};
    // Properties.Get answers with a tuple holding a variant, so there are two layers to open, and
    // each getter returns a reference of its own. The sender chooses the type inside the variant,
    // so it is checked before being read as a boolean.
    GVariantPtr boxed(g_variant_get_child_value(reply, 0));
    GVariantPtr value(g_variant_get_variant(boxed.get()));
    if (!g_variant_is_of_type(value.get(), G_VARIANT_TYPE_BOOLEAN))
        return Erro{"org.kde.StatusNotifierWatcher: IsStatusNotifierHostRegistered não é booleano"};
    if (!g_variant_get_boolean(value.get()))
        return Erro{"a área de notificação da sessão não tem nenhum painel que mostre ícones"};
    return {};
}

}  // namespace

// Edits the error in place: "GDBus.Error:org.freedesktop.DBus.Error.Failed: texto" becomes
// "texto". Anything that needs the remote name must read it first.
std::string dbus_error_text(GError* error) {
    if (!error) return "erro desconhecido";
    if (g_dbus_error_is_remote_error(error)) g_dbus_error_strip_remote_error(error);
    return error->message;
}

void find_tray_watcher(GDBusConnection* bus, WatcherFound found) {
    call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
         g_variant_new("(s)", WATCHER_NAME), G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE,
         [found = std::move(found)](GDBusConnection* bus, GVariant* reply, GError* error) {
             auto owner = unique_name_of_watcher(reply, error);
             if (!owner) return found(std::move(owner));
             std::string watcher = owner.valor();
             // The inner handler copies found and watcher because the outer closure is freed
             // before the second answer arrives. Each path calls found once.
             call(bus, watcher.c_str(), WATCHER_PATH, "org.freedesktop.DBus.Properties", "Get",
                  g_variant_new("(ss)", WATCHER_INTERFACE, "IsStatusNotifierHostRegistered"), G_VARIANT_TYPE("(v)"),
                  G_DBUS_CALL_FLAGS_NO_AUTO_START,
                  [found, watcher](GDBusConnection*, GVariant* reply, GError* error) {
                      Status host = host_registered(reply, error);
                      if (!host) return found(Erro{host.mensagem()});
                      found(watcher);
                  });
         });
}

// No reply type is demanded: any reply counts as success, and an error or the five-second timeout
// as failure.
void register_with_watcher(GDBusConnection* bus, const std::string& watcher_owner, const std::string& item_name,
                           std::function<void(Status)> registered) {
    call(bus, watcher_owner.c_str(), WATCHER_PATH, WATCHER_INTERFACE, "RegisterStatusNotifierItem",
         g_variant_new("(s)", item_name.c_str()), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
         [registered = std::move(registered)](GDBusConnection*, GVariant* reply, GError* error) {
             if (!reply) return registered(Erro{"org.kde.StatusNotifierWatcher: " + dbus_error_text(error)});
             registered({});
         });
}

void register_with_watcher_async(GDBusConnection* bus, const std::string& watcher_owner,
                                 const std::string& item_name) {
    // With no callback, a failure here goes unnoticed; the item is announced again only when
    // another watcher appears.
    g_dbus_connection_call(bus, watcher_owner.c_str(), WATCHER_PATH, WATCHER_INTERFACE, "RegisterStatusNotifierItem",
                           g_variant_new("(s)", item_name.c_str()), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1,
                           nullptr, nullptr, nullptr);
}

}  // namespace quadrel::gtk
