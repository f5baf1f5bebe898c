// Docks and task managers that read a launcher badge (the LauncherEntry
// D-Bus signal) learn that something is pending. Best effort: without a
// session bus nothing is sent and nothing fails.
#pragma once

#include <string>

namespace quadrel::gtk {

void announce_badge(const std::string& desktop_id, bool visible);

}  // namespace quadrel::gtk
