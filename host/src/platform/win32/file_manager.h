// A folder shown in Explorer.
#pragma once

#include <string>

#include "platform/result.h"

namespace quadrel::win32 {

// Explorer showing the folder's contents, not waited for.
Status open_in_explorer(const std::string& path);

}  // namespace quadrel::win32
