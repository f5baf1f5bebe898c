/*
 * Removes a variable from this process's environment; unset names are fine.
 */
#include "util/ambiente.h"

#include <cstdlib>

namespace quadrel {

void remover_variavel_ambiente(const char* nome) { ::unsetenv(nome); }

}  // namespace quadrel
