// The environment a restarted program starts with, the same on every
// system: this process's entries (NAME=value, in the system's order) with
// each added variable set in place of its entry or appended. The backends
// read and hand over the system's own block.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace quadrel {

using VariaveisAmbiente = std::vector<std::pair<std::string, std::string>>;

std::vector<std::string> ambiente_do_reinicio(std::vector<std::string> atual, const VariaveisAmbiente& acrescimos);

}  // namespace quadrel
