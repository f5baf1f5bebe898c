#include "platform/gtk/notifications.h"

#include <gio/gio.h>
#include <unistd.h>

#include <memory>

#include "platform/gtk/gobject_ptr.h"

namespace quadrel::gtk {
namespace {

constexpr const char* SERVICE_NAME = "org.freedesktop.Notifications";
constexpr const char* SERVICE_PATH = "/org/freedesktop/Notifications";
constexpr const char* SERVICE_INTERFACE = "org.freedesktop.Notifications";
constexpr gint32 SERVICE_DEFAULT_EXPIRY = -1;

// One notification on its way: it lives from the request until the last
// callback of the bus has run.
struct Pending {
    GVariant* parameters;  // floating until the call takes it
    platform::NotificationDone done;

    void finish(Status answer) {
        if (done) done(std::move(answer));
    }
};

Status answer_of(GError* error) {
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) return Erro{NOTIFICATION_NOT_ANSWERED};
    return Erro{error->message};
}

void on_notify_answered(GObject* bus, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    GError* raw_error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &raw_error);
    GErrorPtr error(raw_error);
    if (!reply) {
        pending->finish(answer_of(error.get()));
        return;
    }
    g_variant_unref(reply);
    pending->finish({});
}

void on_bus(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    GError* raw_error = nullptr;
    GObjectPtr<GDBusConnection> bus(g_bus_get_finish(result, &raw_error));
    GErrorPtr error(raw_error);
    if (!bus) {
        g_variant_unref(g_variant_ref_sink(pending->parameters));
        pending->finish(Erro{error ? error->message : "sem barramento de sessão"});
        return;
    }
    GVariant* parameters = pending->parameters;
    g_dbus_connection_call(bus.get(), SERVICE_NAME, SERVICE_PATH, SERVICE_INTERFACE, "Notify", parameters,
                           G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, NOTIFICATION_ANSWER_LIMIT_MS, nullptr,
                           on_notify_answered, pending.release());
}

// A bus message carries only valid UTF-8. The page's texts are checked on
// the way in; a text from elsewhere (a file name) gets replacement marks.
GVariant* utf8_string(const std::string& text) {
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
        return g_variant_new_string(text.c_str());
    GCharPtr valid(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
    return g_variant_new_string(valid.get());
}

GVariant* notify_parameters(const NotificationSender& sender, const std::string& title, const std::string& body) {
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    // The desktop groups the notification under the application's entry.
    g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(sender.desktop_entry.c_str()));
    g_variant_builder_add(&hints, "{sv}", "sender-pid", g_variant_new_int64(getpid()));
    return g_variant_new("(sus@s@s@as@a{sv}i)", sender.app_name.c_str(), 0u, "", utf8_string(title), utf8_string(body),
                         g_variant_new_strv(nullptr, 0), g_variant_builder_end(&hints), SERVICE_DEFAULT_EXPIRY);
}

}  // namespace

void send_desktop_notification(const NotificationSender& sender, const std::string& title, const std::string& body,
                               platform::NotificationDone done) {
    auto* pending = new Pending{notify_parameters(sender, title, body), std::move(done)};
    // The session bus is normally open already (the single-instance name
    // lives on it); without one, its error is the answer.
    g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus, pending);
}

}  // namespace quadrel::gtk
