// The three backup commands the page calls. They run on the runtime's worker
// threads, never on the event-loop thread. The page passes the folder back
// as "root"; the host takes it only when the user picked it in the dialog
// (pastas_escolhidas.h), in this run or an earlier one.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "backup/pastas_escolhidas.h"
#include "platform/platform.h"
#include "platform/result.h"

namespace quadrel {

// Asks the user for a folder ("Pasta do backup local") and remembers the
// answer as a picked folder; nullopt when the dialog was cancelled or the
// choice is not a local path. Never fails.
std::optional<std::string> backup_pick_folder(platform::Platform& plataforma, backup::PastasEscolhidas& escolhidas);

// Writes one file below the picked backup folder "root" at "rel" (at least
// one name). "data" is the text itself, or Base64 of the bytes when "binary".
// false: the file already held exactly these bytes and was left untouched.
// The file is replaced whole: a crash or a full disk leaves the old content
// or the new one, never a mix.
Result<bool> backup_write(const backup::PastasEscolhidas& escolhidas, const std::string& root, const std::string& rel,
                          const std::string& data, bool binary);

// backup_write of a binary file whose Base64 text was already decoded (and
// found strict) on the way: the same checks, answers and write.
Result<bool> backup_write_decoded(const backup::PastasEscolhidas& escolhidas, const std::string& root,
                                  const std::string& rel, std::string_view bytes);

// Opens the picked backup folder "root" in the desktop's file manager,
// without waiting. The file manager is given the folder's real path, as it
// was when picked.
Status backup_open_folder(platform::Platform& plataforma, const backup::PastasEscolhidas& escolhidas,
                          const std::string& root);

}  // namespace quadrel
