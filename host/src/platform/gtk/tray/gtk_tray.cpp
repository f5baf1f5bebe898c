#include "platform/gtk/tray/gtk_tray.h"

#include <gio/gio.h>

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/main_thread.h"
#include "platform/gtk/tray/icon_pixmaps.h"
#include "platform/gtk/tray/status_notifier_item.h"
#include "platform/gtk/tray/status_notifier_watcher.h"
#include "platform/gtk/tray/tray_menu.h"

namespace quadrel::gtk {
namespace {

constexpr const char* MENU_PATH = "/MenuBar";

class GtkTray final : public platform::Tray, public std::enable_shared_from_this<GtkTray> {
public:
    GtkTray(std::unique_ptr<TrayMenu> menu, std::unique_ptr<StatusNotifierItem> item)
        : menu_(std::move(menu)), item_(std::move(item)) {}

    Status set_checked(const std::string& item_id, bool checked) override {
        if (on_main_thread()) return menu_->set_checked(item_id, checked);
        post_to_main([weak = weak_from_this(), item_id, checked] {
            if (auto self = weak.lock()) (void)self->menu_->set_checked(item_id, checked);
        });
        return {};
    }

private:
    std::unique_ptr<TrayMenu> menu_;
    std::unique_ptr<StatusNotifierItem> item_;
};

// The icon leaves the panel when the application shuts down, not at some
// later static destruction when the bus may already be gone.
void keep_until_shutdown(std::shared_ptr<GtkTray> tray) {
    GApplication* app = g_application_get_default();
    if (!app) {
        static std::vector<std::shared_ptr<GtkTray>> kept;
        kept.push_back(std::move(tray));
        return;
    }
    using Holder = std::shared_ptr<GtkTray>;
    g_signal_connect_data(
        app, "shutdown", G_CALLBACK(+[](GApplication*, gpointer held) { static_cast<Holder*>(held)->reset(); }),
        new Holder(std::move(tray)), +[](gpointer held, GClosure*) { delete static_cast<Holder*>(held); },
        GConnectFlags(0));
}

}  // namespace

Result<std::shared_ptr<platform::Tray>> create_status_notifier_tray(const platform::TraySpec& wanted,
                                                                    platform::TrayHandlers handlers,
                                                                    const std::vector<GdkPixbuf*>& icons) {
    GError* raw_error = nullptr;
    GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw_error));
    GErrorPtr error(raw_error);
    if (!bus) return Erro{"sem barramento de sessão: " + dbus_error_text(error.get())};

    // Nothing is exported for a session without a panel to show it.
    auto watcher = find_tray_watcher(bus.get());
    if (!watcher) return Erro{watcher.mensagem()};

    // The menu before the item: its server finishes exporting itself on the
    // event loop, before any host that learns of the item can ask for it.
    auto menu = std::make_unique<TrayMenu>(MENU_PATH, wanted.menu, std::move(handlers.on_menu));

    StatusNotifierItemProperties properties;
    properties.id = wanted.id;
    properties.title = wanted.tooltip;
    properties.item_is_menu = wanted.menu_on_left_click;
    properties.menu_path = MENU_PATH;
    properties.icon_pixmaps = icon_pixmaps(wanted.with_icon ? icons : std::vector<GdkPixbuf*>{});
    auto item = StatusNotifierItem::publish(bus.get(), watcher.valor(), std::move(properties), std::move(handlers.on_event));
    if (!item) return Erro{item.mensagem()};

    auto tray = std::make_shared<GtkTray>(std::move(menu), std::move(item).valor());
    keep_until_shutdown(tray);
    return std::shared_ptr<platform::Tray>(tray);
}

}  // namespace quadrel::gtk
