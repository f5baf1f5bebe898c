#include "platform/gtk/tray/gtk_tray.h"

#include <gio/gio.h>

#include "platform/gtk/badge_image.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/main_thread.h"
#include "platform/gtk/tray/icon_pixmaps.h"
#include "platform/gtk/tray/status_notifier_item.h"
#include "platform/gtk/tray/status_notifier_watcher.h"
#include "platform/gtk/tray/tray_menu.h"

namespace quadrel::gtk {
namespace {

constexpr const char* MENU_PATH = "/MenuBar";

// The page's counter image outlives any one tray: a tray that comes up (or
// back) after the page set it shows it from the start.
std::optional<platform::RgbaImage>& current_badge() {
    static std::optional<platform::RgbaImage> badge;
    return badge;
}

GVariantPtr pixmaps_with_badge(const std::vector<GdkPixbuf*>& icons) {
    std::vector<GdkPixbuf*> shown = badged_icons(icons, current_badge());
    GVariantPtr pixmaps = icon_pixmaps(shown);
    for (GdkPixbuf* icon : shown) g_object_unref(icon);
    return pixmaps;
}

class GtkTray final : public platform::Tray, public std::enable_shared_from_this<GtkTray> {
public:
    GtkTray(std::unique_ptr<TrayMenu> menu, std::unique_ptr<StatusNotifierItem> item, std::vector<GdkPixbuf*> icons)
        : menu_(std::move(menu)), item_(std::move(item)), icons_(std::move(icons)) {}

    // Main thread only.
    void show_current_badge() { item_->set_icon_pixmaps(pixmaps_with_badge(icons_)); }

    Status set_checked(const std::string& item_id, bool checked) override {
        if (on_main_thread()) return menu_->set_checked(item_id, checked);
        post_to_main([weak = weak_from_this(), item_id, checked] {
            // Posted from another thread, whose caller has had its answer.
            if (auto self = weak.lock()) (void)self->menu_->set_checked(item_id, checked);
        });
        return {};
    }

private:
    std::unique_ptr<TrayMenu> menu_;
    std::unique_ptr<StatusNotifierItem> item_;
    // The plain icon at every size (the process-wide decoded icons).
    std::vector<GdkPixbuf*> icons_;
};

std::vector<std::weak_ptr<GtkTray>>& live_trays() {
    static std::vector<std::weak_ptr<GtkTray>> trays;
    return trays;
}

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

// Everything a tray on its way needs, from the first question to the bus
// until the watcher has taken the icon or there is none.
struct TrayCreation {
    platform::TraySpec wanted;
    platform::TrayHandlers handlers;
    std::vector<GdkPixbuf*> icons;
    platform::TrayReady ready;
    GObjectPtr<GDBusConnection> bus;
    std::unique_ptr<TrayMenu> menu;
    std::unique_ptr<StatusNotifierItem> item;
};
using Creation = std::shared_ptr<TrayCreation>;

void on_registered(const Creation& creation, Status registered) {
    if (!registered) return creation->ready(Erro{registered.mensagem()});
    auto tray = std::make_shared<GtkTray>(std::move(creation->menu), std::move(creation->item),
                                          std::move(creation->icons));
    // A badge set while the item was on its way is shown now.
    tray->show_current_badge();
    live_trays().push_back(tray);
    keep_until_shutdown(tray);
    creation->ready(std::shared_ptr<platform::Tray>(tray));
}

void on_watcher_found(const Creation& creation, Result<std::string> watcher) {
    // Nothing is exported for a session without a panel to show it.
    if (!watcher) return creation->ready(Erro{watcher.mensagem()});

    // The menu before the item: its server finishes exporting itself on the
    // event loop, before any host that learns of the item can ask for it.
    creation->menu = std::make_unique<TrayMenu>(MENU_PATH, creation->wanted.menu,
                                                std::move(creation->handlers.on_menu));
    StatusNotifierItemProperties properties;
    properties.id = creation->wanted.id;
    properties.title = creation->wanted.tooltip;
    properties.item_is_menu = creation->wanted.menu_on_left_click;
    properties.menu_path = MENU_PATH;
    properties.icon_pixmaps = pixmaps_with_badge(creation->icons);
    auto item = StatusNotifierItem::publish(creation->bus.get(), std::move(properties),
                                            std::move(creation->handlers.on_event));
    if (!item) return creation->ready(Erro{item.mensagem()});
    creation->item = std::move(item).valor();
    creation->item->register_with(watcher.valor(), [creation](Status registered) {
        on_registered(creation, std::move(registered));
    });
}

void on_bus(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Creation> creation(static_cast<Creation*>(data));
    GError* raw_error = nullptr;
    (*creation)->bus.reset(g_bus_get_finish(result, &raw_error));
    GErrorPtr error(raw_error);
    if (!(*creation)->bus) return (*creation)->ready(Erro{"sem barramento de sessão: " + dbus_error_text(error.get())});
    find_tray_watcher((*creation)->bus.get(), [creation = *creation](Result<std::string> watcher) {
        on_watcher_found(creation, std::move(watcher));
    });
}

}  // namespace

void show_badge_in_tray(const std::optional<platform::RgbaImage>& badge) {
    current_badge() = badge;
    auto& trays = live_trays();
    std::erase_if(trays, [](const std::weak_ptr<GtkTray>& tray) { return tray.expired(); });
    for (const auto& weak : trays)
        if (auto tray = weak.lock()) tray->show_current_badge();
}

void create_status_notifier_tray(const platform::TraySpec& wanted, platform::TrayHandlers handlers,
                                 const std::vector<GdkPixbuf*>& icons, platform::TrayReady ready) {
    auto creation = std::make_shared<TrayCreation>();
    creation->wanted = wanted;
    creation->handlers = std::move(handlers);
    if (wanted.with_icon) creation->icons = icons;
    creation->ready = std::move(ready);
    g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus, new Creation(std::move(creation)));
}

}  // namespace quadrel::gtk
