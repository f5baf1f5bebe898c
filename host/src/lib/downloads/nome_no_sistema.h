// What the system's file names add to a download's safe name: nothing on
// Linux; on Windows, no character it refuses, no trailing dots or spaces it
// would drop, and no device name it would open instead of a file.
#pragma once

#include <string>

namespace quadrel {

// A name already without folders and control characters; empty when nothing
// is left of it.
std::string nome_no_sistema(std::string nome);

}  // namespace quadrel
