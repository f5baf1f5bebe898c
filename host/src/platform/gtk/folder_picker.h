// The desktop's folder picker, asked from a worker thread.
#pragma once

#include <optional>
#include <string>

namespace quadrel::gtk {

// Shows a select-folder GtkFileChooserNative with this title on the event-loop
// thread and blocks the calling thread until the user answers. nullopt when
// cancelled, when the choice is not a local path, or when called on the
// event-loop thread itself (waiting there would never end). Bytes of the path
// that are not UTF-8 come back as U+FFFD.
std::optional<std::string> pick_local_folder(const std::string& title);

}  // namespace quadrel::gtk
