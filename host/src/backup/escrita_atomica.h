// Replacing a file so that, at every instant and after any crash or full
// disk, it holds either its old content or the whole new one.
#pragma once

#include <string>
#include <string_view>

#include "platform/result.h"

namespace quadrel::backup {

// Writes "bytes" to a new temporary file in "pasta", flushes it, gives it the
// old file's read and write bits, never an executable or special one (0644
// under the umask for a new file), renames
// it over "nome" and flushes the folder. On failure the old file is as it
// was and the temporary file is gone. The caller holds the target's lock.
Status substituir_arquivo(int pasta, const std::string& nome, std::string_view bytes);

}  // namespace quadrel::backup
