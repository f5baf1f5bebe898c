// The tray icon itself: an org.kde.StatusNotifierItem object on the session
// bus under a well-known name of this process, registered with the watcher
// and registered again whenever a new watcher appears (a panel restart).
#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/tray/gvariant_ptr.h"
#include "platform/platform.h"

namespace quadrel::gtk {

struct StatusNotifierItemProperties {
    std::string id;
    std::string title;
    bool item_is_menu = false;
    std::string menu_path;
    // a(iiay); an empty array shows the fallback icon name instead.
    GVariantPtr icon_pixmaps;
};

class StatusNotifierItem {
public:
    using EventHandler = std::function<void(const platform::TrayEvent&)>;

    // Main thread only. Exports the item and takes its bus name; fails when
    // either fails.
    static Result<std::unique_ptr<StatusNotifierItem>> publish(GDBusConnection* bus,
                                                                StatusNotifierItemProperties properties,
                                                                EventHandler on_event);
    // Main thread only. Registers the published item with the watcher whose
    // unique name is watcher, and again with every later watcher; returns at
    // once, registered gets the first watcher's answer. The item must live
    // until then.
    void register_with(const std::string& watcher, std::function<void(Status)> registered);
    ~StatusNotifierItem();

    StatusNotifierItem(const StatusNotifierItem&) = delete;
    StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

    // Main thread only. Replaces the icon and tells the hosts to read it again.
    void set_icon_pixmaps(GVariantPtr pixmaps);

private:
    StatusNotifierItem(GDBusConnection* bus, StatusNotifierItemProperties properties, EventHandler on_event);

    Status export_object();
    Status own_name();
    void watch_watcher();

    static void on_method_call(GDBusConnection*, const gchar* sender, const gchar* path, const gchar* interface,
                               const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                               gpointer self);
    static GVariant* on_get_property(GDBusConnection*, const gchar* sender, const gchar* path,
                                     const gchar* interface, const gchar* property, GError** error, gpointer self);
    static void on_watcher_appeared(GDBusConnection*, const gchar* name, const gchar* owner, gpointer self);
    static void on_watcher_vanished(GDBusConnection*, const gchar* name, gpointer self);

    GObjectPtr<GDBusConnection> bus_;
    StatusNotifierItemProperties properties_;
    EventHandler on_event_;
    std::string bus_name_;
    bool owns_name_ = false;
    guint object_id_ = 0;
    guint watch_id_ = 0;
    // The watcher this item is registered with; empty while there is none.
    std::string registered_with_;
};

}  // namespace quadrel::gtk
