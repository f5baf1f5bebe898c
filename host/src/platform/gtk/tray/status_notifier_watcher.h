// The desktop's StatusNotifierWatcher: the service that tray hosts (panels)
// watch to learn which icons exist. An icon is only visible when a watcher
// runs and reports at least one host.
#pragma once

#include <gio/gio.h>

#include <string>

#include "platform/result.h"

namespace quadrel::gtk {

inline constexpr const char* WATCHER_NAME = "org.kde.StatusNotifierWatcher";

// The unique bus name of the watcher, when there is one with a tray host.
Result<std::string> find_tray_watcher(GDBusConnection* bus);

// Registers the item's bus name with the watcher at watcher_owner. The sync
// form waits for the answer; the async form is fire-and-forget.
Status register_with_watcher(GDBusConnection* bus, const std::string& watcher_owner, const std::string& item_name);
void register_with_watcher_async(GDBusConnection* bus, const std::string& watcher_owner,
                                 const std::string& item_name);

// The display text of a D-Bus error, without GDBus's remote-error prefix.
std::string dbus_error_text(GError* error);

}  // namespace quadrel::gtk
