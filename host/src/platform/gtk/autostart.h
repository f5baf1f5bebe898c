// Start at login through an XDG autostart entry: the desktop starts every
// entry in $XDG_CONFIG_HOME/autostart when the user logs in. Present means
// the entry file exists; its content is ours alone.
#pragma once

#include <string>

#include "platform/result.h"

namespace quadrel::gtk {

inline constexpr const char* AUTOSTART_FILE_NAME = "com.orvalis.quadrel.desktop";

// The entry's path below a configuration folder ($XDG_CONFIG_HOME).
std::string autostart_entry_path(const std::string& config_home);

// The entry that starts executable with "--minimized".
std::string autostart_entry(const std::string& executable);

// Errors carry the file system's own text.
Result<bool> autostart_present(const std::string& config_home);
Status enable_autostart_entry(const std::string& config_home, const std::string& executable);
// Removing an entry that is already absent succeeds.
Status disable_autostart_entry(const std::string& config_home);

}  // namespace quadrel::gtk
