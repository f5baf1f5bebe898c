// The key of a target's write lock.
#pragma once

#include <string>
#include <vector>

namespace quadrel::backup {

// One key per file however the page spelled the folder: through a link to
// it, with a trailing separator or not, and on a system whose names ignore
// case, in any case. Below the folder no link is ever followed, so the plain
// names complete a unique path.
std::string chave_do_destino(const std::string& root, const std::vector<std::string>& nomes);

}  // namespace quadrel::backup
