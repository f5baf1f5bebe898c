// Which single names the file system of this system takes as they are
// written: a name it would read as something else (a device, a stream of
// another file, a shorter name) would put the write somewhere other than the
// place "rel" names.
#pragma once

#include <string_view>

namespace quadrel::backup {

// name is one component of "rel": not empty, not "." or "..", no separator.
bool nome_permitido(std::string_view nome);

}  // namespace quadrel::backup
