#include "util/ambiente.h"

#include <windows.h>

#include <cstdlib>

namespace quadrel {

// The C runtime keeps its own copy of the environment: an empty value
// removes the variable there, and the process block is cleared apart.
void remover_variavel_ambiente(const char* nome) {
    ::_putenv_s(nome, "");
    ::SetEnvironmentVariableA(nome, nullptr);
}

}  // namespace quadrel
