// The key of a target's write lock.
#pragma once

#include <string>
#include <vector>

namespace quadrel::backup {

// One key per file however the page spelled the folder: "real" is the
// picked folder's real path (links resolved once, when it was picked), and
// on a system whose names ignore case the key does too. Below the folder no
// link is ever followed, so the plain names complete a unique path.
std::string chave_do_destino(const std::string& real, const std::vector<std::string>& nomes);

}  // namespace quadrel::backup
