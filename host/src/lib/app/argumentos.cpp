/*
 * Compares whole strings, so a longer argument such as "--minimized=1" does not count.
 */
#include "app/argumentos.h"

#include <algorithm>

namespace quadrel {

bool iniciado_minimizado(const std::vector<std::string>& argumentos) {
    return std::any_of(argumentos.begin(), argumentos.end(),
                       [](const std::string& a) { return a == ARGUMENTO_MINIMIZADO; });
}

}  // namespace quadrel
