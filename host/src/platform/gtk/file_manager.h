// Showing a folder in the desktop's default file manager.
#pragma once

#include <string>

#include "platform/result.h"

namespace quadrel::gtk {

// Launches the default handler of the folder's file:// URI and returns
// without waiting for it. A relative path is taken against the current
// directory. GIO's error message is passed on unchanged.
Status open_in_file_manager(const std::string& path);

}  // namespace quadrel::gtk
