#include "platform/gtk/notifications.h"

#include <gio/gio.h>
#include <unistd.h>

#include <memory>
#include <optional>

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/tray/gvariant_ptr.h"

namespace quadrel::gtk {
namespace {

constexpr const char* SERVICE_NAME = "org.freedesktop.Notifications";
constexpr const char* SERVICE_PATH = "/org/freedesktop/Notifications";
constexpr const char* SERVICE_INTERFACE = "org.freedesktop.Notifications";
constexpr gint32 SERVICE_DEFAULT_EXPIRY = -1;

// Whether the notification service on the bus reads markup in bodies
// ("body-markup"). A text sent to such a service as it was typed would have
// its "<b>" made bold and its "&" taken for an entity, so it is escaped; a
// service without markup shows the text literally and must get it as it is.
// Asked of each service that takes the name; until one has answered, bodies
// are escaped, which shows them right on every service that reads markup
// (nearly all do) and costs no wait.
class ServiceMarkup {
public:
    static ServiceMarkup& instance() {
        static ServiceMarkup markup;
        return markup;
    }

    // Event-loop thread only, like everything here.
    void watch() {
        if (watching_) return;
        watching_ = true;
        // No auto-start: a service the desktop starts on demand is asked
        // once the first notification has started it.
        g_bus_watch_name(G_BUS_TYPE_SESSION, SERVICE_NAME, G_BUS_NAME_WATCHER_FLAGS_NONE, on_appeared, on_vanished,
                         this, nullptr);
    }

    bool reads_markup() {
        watch();
        return reads_markup_.value_or(true);
    }

private:
    static void on_appeared(GDBusConnection* bus, const gchar*, const gchar* owner, gpointer data) {
        auto* self = static_cast<ServiceMarkup*>(data);
        self->reads_markup_.reset();
        self->owner_ = owner;
        // Asked of the owner itself, so that a late answer of a service that
        // has since left is not taken for its successor's.
        g_dbus_connection_call(bus, owner, SERVICE_PATH, SERVICE_INTERFACE, "GetCapabilities", nullptr,
                               G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, NOTIFICATION_ANSWER_LIMIT_MS, nullptr,
                               on_capabilities, new std::string(owner));
    }

    static void on_vanished(GDBusConnection*, const gchar*, gpointer data) {
        auto* self = static_cast<ServiceMarkup*>(data);
        self->reads_markup_.reset();
        self->owner_.clear();
    }

    static void on_capabilities(GObject* bus, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::string> asked(static_cast<std::string*>(data));
        GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr));
        ServiceMarkup& self = instance();
        if (!reply || *asked != self.owner_) return;
        GVariantIter* capabilities = nullptr;
        g_variant_get(reply.get(), "(as)", &capabilities);
        bool markup = false;
        const gchar* capability = nullptr;
        while (g_variant_iter_next(capabilities, "&s", &capability))
            if (g_strcmp0(capability, "body-markup") == 0) markup = true;
        g_variant_iter_free(capabilities);
        self.reads_markup_ = markup;
    }

    bool watching_ = false;
    std::string owner_;
    std::optional<bool> reads_markup_;
};

// Only the three characters markup gives a meaning to; quotes mean nothing
// outside an attribute, and a service that reads markup shows them as typed.
std::string escaped_for_markup(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': escaped += "&amp;"; break;
            case '<': escaped += "&lt;"; break;
            case '>': escaped += "&gt;"; break;
            default: escaped.push_back(c);
        }
    }
    return escaped;
}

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

void watch_notification_service() { ServiceMarkup::instance().watch(); }

void send_desktop_notification(const NotificationSender& sender, const std::string& title, const std::string& body,
                               platform::NotificationDone done) {
    const bool markup = ServiceMarkup::instance().reads_markup();
    auto* pending =
        new Pending{notify_parameters(sender, title, markup ? escaped_for_markup(body) : body), std::move(done)};
    // The session bus is normally open already (the single-instance name
    // lives on it); without one, its error is the answer.
    g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus, pending);
}

}  // namespace quadrel::gtk
