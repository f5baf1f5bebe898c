#include "backup/nome_permitido.h"

namespace quadrel::backup {

// Every byte but the separator and NUL (both refused before) is part of a
// plain name on Linux.
bool nome_permitido(std::string_view) { return true; }

}  // namespace quadrel::backup
