// The platform's tray: a StatusNotifierItem with a dbusmenu menu, kept by the
// platform until the application shuts down.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <memory>
#include <vector>

#include "platform/platform.h"

namespace quadrel::gtk {

// Main thread only. icons: the image at every size; empty for none.
Result<std::shared_ptr<platform::Tray>> create_status_notifier_tray(const platform::TraySpec& wanted,
                                                                    platform::TrayHandlers handlers,
                                                                    const std::vector<GdkPixbuf*>& icons);

}  // namespace quadrel::gtk
