// Docks and task managers that read the LauncherEntry D-Bus signal learn
// that something is pending (a badge) or that the application wants the
// user (urgent). Best effort: without a session bus nothing is sent and
// nothing fails.
#pragma once

#include <string>

namespace quadrel::gtk {

void announce_badge(const std::string& desktop_id, bool visible);
void announce_urgent(const std::string& desktop_id, bool urgent);

}  // namespace quadrel::gtk
