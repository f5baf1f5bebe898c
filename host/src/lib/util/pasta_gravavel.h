// Whether the program may put files into a folder: what decides if the
// program can replace itself or is left to the package manager.
#pragma once

#include <string>

namespace quadrel {

// The folder part of a path: "." for a bare name, "/" for a file at the root.
std::string pasta_de(const std::string& caminho);

// True when this process, with its effective ids, may create and rename
// files in the folder: its permissions and ACLs allow it and it is not on a
// read-only mount. A folder that cannot be examined counts as not writable.
bool pasta_gravavel(const std::string& pasta);

}  // namespace quadrel
