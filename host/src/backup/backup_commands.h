// The three backup commands the page calls. They run on the runtime's worker
// threads, never on the event-loop thread, and keep no state between calls:
// the page remembers the folder and passes it back as "root".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "platform/result.h"

namespace quadrel {

// Asks the user for a folder ("Pasta do backup local"); nullopt when the
// dialog was cancelled or the choice is not a local path. Never fails.
std::optional<std::string> backup_pick_folder(platform::Platform& plataforma);

// Writes one file below the backup folder "root" (absolute, existing) at
// "rel". "data" is the text itself, or Base64 of the bytes when "binary".
// false: the file already held exactly these bytes and was left untouched.
// The file is replaced whole: a crash or a full disk leaves the old content
// or the new one, never a mix.
Result<bool> backup_write(const std::string& root, const std::string& rel, const std::string& data, bool binary);

// backup_write of a binary file whose Base64 text was already decoded (and
// found strict) on the way: the same checks, answers and write.
Result<bool> backup_write_decoded(const std::string& root, const std::string& rel, std::string_view bytes);

// Opens the backup folder in the desktop's file manager, without waiting.
// "root" may be relative to the current directory; it is handed on as given.
Status backup_open_folder(platform::Platform& plataforma, const std::string& root);

}  // namespace quadrel
