// Downloads of every view of the context, handed to the host for a file of
// their own and reported when they end.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "platform/platform.h"

namespace quadrel::gtk {

// Main thread only; the events live as long as the process.
void watch_downloads(WebKitWebContext* context, platform::DownloadEvents events);

// The desktop's download folder, made when it is named but missing;
// ~/Downloads (made if missing) when there is none or it cannot be made,
// never the home folder itself.
std::string user_download_folder();

}  // namespace quadrel::gtk
