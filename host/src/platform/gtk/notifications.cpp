#include "platform/gtk/notifications.h"

#include <libnotify/notify.h>

#include "platform/gtk/gobject_ptr.h"

namespace quadrel::gtk {

Status show_desktop_notification(const std::string& app_name, const std::string& desktop_entry,
                                 const std::string& title, const std::string& body) {
    if (!notify_is_initted() && !notify_init(app_name.c_str()))
        return Erro{"Não foi possível iniciar as notificações."};
    GObjectPtr<NotifyNotification> notification(notify_notification_new(title.c_str(), body.c_str(), nullptr));
    notify_notification_set_hint_string(notification.get(), "desktop-entry", desktop_entry.c_str());
    GError* error = nullptr;
    if (!notify_notification_show(notification.get(), &error)) {
        GErrorPtr owned(error);
        return Erro{owned ? owned->message : "Falha ao mostrar a notificação."};
    }
    return {};
}

}  // namespace quadrel::gtk
