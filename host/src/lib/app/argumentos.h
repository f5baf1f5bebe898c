#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quadrel {

inline constexpr std::string_view ARGUMENTO_MINIMIZADO = "--minimized";

// True when any argument, the program path included, is exactly "--minimized".
bool iniciado_minimizado(const std::vector<std::string>& argumentos);

}  // namespace quadrel
