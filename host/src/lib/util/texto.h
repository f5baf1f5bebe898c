#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quadrel {

// The first max code points of a UTF-8 text, never cut inside one.
std::string primeiros_pontos_de_codigo(std::string_view texto, std::size_t maximo);

}  // namespace quadrel
