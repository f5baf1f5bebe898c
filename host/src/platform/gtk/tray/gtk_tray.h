// The platform's tray: a StatusNotifierItem with a dbusmenu menu, kept by the
// platform until the application shuts down.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <memory>
#include <optional>
#include <vector>

#include "platform/platform.h"

namespace quadrel::gtk {

// Main thread only. icons: the image at every size; empty for none.
// Returns at once; ready runs once on the main thread with the icon or the
// reason there is none.
void create_status_notifier_tray(const platform::TraySpec& wanted, platform::TrayHandlers handlers,
                                 const std::vector<GdkPixbuf*>& icons, platform::TrayReady ready);

// Main thread only. Puts the counter image over the tray icon, now and on a
// tray created later; nullopt restores the plain icon.
void show_badge_in_tray(const std::optional<platform::RgbaImage>& badge);

}  // namespace quadrel::gtk
