// The desktop's StatusNotifierWatcher: the service that tray hosts (panels)
// watch to learn which icons exist. An icon is only visible when a watcher
// runs and reports at least one host.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <string>

#include "platform/result.h"

namespace quadrel::gtk {

inline constexpr const char* WATCHER_NAME = "org.kde.StatusNotifierWatcher";

using WatcherFound = std::function<void(Result<std::string> watcher)>;

// Asks for the unique bus name of the watcher, when there is one with a tray
// host. Returns at once; found runs on the calling thread's main context.
void find_tray_watcher(GDBusConnection* bus, WatcherFound found);

// Registers the item's bus name with the watcher at watcher_owner: the first
// form reports the answer, the second is fire-and-forget.
void register_with_watcher(GDBusConnection* bus, const std::string& watcher_owner, const std::string& item_name,
                           std::function<void(Status)> registered);
void register_with_watcher_async(GDBusConnection* bus, const std::string& watcher_owner,
                                 const std::string& item_name);

// The display text of a D-Bus error, without GDBus's remote-error prefix.
std::string dbus_error_text(GError* error);

}  // namespace quadrel::gtk
