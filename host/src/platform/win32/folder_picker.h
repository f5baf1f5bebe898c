// The system's folder picker, for the backup folder.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "platform/result.h"

namespace quadrel::win32 {

// Blocks the calling thread, which gets a COM apartment of its own for the
// dialog's lifetime, until the user answers; owner (may be null) is the
// window the dialog belongs to. nullopt when cancelled or when the choice
// has no file-system path.
std::optional<std::string> pick_local_folder(HWND owner, const std::string& title);

}  // namespace quadrel::win32
