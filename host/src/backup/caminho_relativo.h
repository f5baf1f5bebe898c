// The relative path rule for "rel": the file's place below the backup folder.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quadrel::backup {

// The plain names of "rel", in order, or nullopt when "rel" is refused.
// Slash and backslash both separate; empty and single-dot components are
// skipped, except that a single dot may not open the path; a two-dot
// component, a leading separator or a drive-letter prefix ("X:") is refused.
// A "rel" with no name at all (empty) is refused too: it names no file.
// Each name must also be one the system takes as written (nome_permitido.h).
std::optional<std::vector<std::string>> componentes_relativos(const std::string& rel);

}  // namespace quadrel::backup
