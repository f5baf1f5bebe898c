// The tray icon's menu, exported with libdbusmenu for the host to draw.
#pragma once

#include <libdbusmenu-glib/dbusmenu-glib.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/gtk/gobject_ptr.h"
#include "platform/platform.h"

namespace quadrel::gtk {

class TrayMenu {
public:
    using ActivationHandler = std::function<void(const std::string& item_id)>;

    // Main thread only; the menu appears on the session bus at object_path
    // once the event loop runs.
    TrayMenu(const std::string& object_path, const std::vector<platform::TrayMenuItem>& items,
             ActivationHandler on_activate);
    ~TrayMenu();

    TrayMenu(const TrayMenu&) = delete;
    TrayMenu& operator=(const TrayMenu&) = delete;

    Status set_checked(const std::string& item_id, bool checked);

private:
    struct Entry {
        std::string id;
        DbusmenuMenuitem* item;  // owned by root_
    };

    static void on_item_activated(DbusmenuMenuitem* item, guint timestamp, gpointer self);

    GObjectPtr<DbusmenuServer> server_;
    GObjectPtr<DbusmenuMenuitem> root_;
    std::vector<Entry> entries_;
    ActivationHandler on_activate_;
};

}  // namespace quadrel::gtk
