#include "backup/erro_sistema.h"

#include <glib.h>

namespace quadrel::backup {

// g_strerror rather than std::strerror: it is safe on the worker threads the
// commands run on, and it always returns UTF-8.
Erro erro_do_sistema(int numero) { return Erro{g_strerror(numero)}; }

}  // namespace quadrel::backup
