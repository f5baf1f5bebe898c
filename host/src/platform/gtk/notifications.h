#pragma once

#include <string>

#include "platform/result.h"

namespace quadrel::gtk {

// Hands one notification to the desktop's notification service; the error
// is the service's own text.
Status show_desktop_notification(const std::string& app_name, const std::string& desktop_entry,
                                 const std::string& title, const std::string& body);

}  // namespace quadrel::gtk
