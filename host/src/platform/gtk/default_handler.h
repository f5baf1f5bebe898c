// Handing an address to the program the desktop has chosen for its scheme.
#pragma once

#include <string>

#include "platform/result.h"

namespace quadrel::gtk {

// Launches the default handler of the URI (a browser for http, the mail
// client for mailto) without waiting for it. GIO's error message is passed
// on unchanged.
Status open_with_default_handler(const std::string& uri);

}  // namespace quadrel::gtk
