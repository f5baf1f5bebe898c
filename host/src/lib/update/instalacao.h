// Putting a verified package in place of the running executable.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/result.h"

namespace quadrel {

// The running executable as the kernel names it, without the " (deleted)"
// it gains once a previous installation replaced the file.
Result<std::string> caminho_do_executavel_em_uso();

// Writes the package beside the file at caminho under a new name, flushes it,
// makes it executable and renames it over caminho, so the path holds either
// the old program or the whole new one. The temporary file never stays
// behind; errors carry the file system's own text.
Status substituir_executavel(const std::string& caminho, std::span<const std::uint8_t> pacote);

}  // namespace quadrel
