// Writing freedesktop Desktop Entry files: the Exec key's quoting rules, the
// XDG base folders, and files replaced atomically so a desktop never reads
// a half-written entry.
#pragma once

#include <string>
#include <string_view>

#include "platform/result.h"

namespace quadrel::gtk {

// One Exec argument, quoted where the Desktop Entry rules require it. The
// result is ready to be written as the key's value (string escapes applied).
std::string exec_argument(std::string_view argument);

// $XDG_CONFIG_HOME or ~/.config; $XDG_DATA_HOME or ~/.local/share.
std::string xdg_config_home();
std::string xdg_data_home();

// The absolute path of the running executable.
std::string self_executable_path();

// Writes content to path through a temporary file in the same folder,
// flushed and renamed over the target. Missing parent folders are created.
Status write_file_atomically(const std::string& path, std::string_view content);

}  // namespace quadrel::gtk
