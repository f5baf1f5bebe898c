#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quadrel {

// The first max code points of a UTF-8 text, never cut inside one.
std::string primeiros_pontos_de_codigo(std::string_view texto, std::size_t maximo);

// The text without control characters, line feed and tab excepted: C0
// controls, DEL and the C1 controls (U+0080 to U+009F) of a UTF-8 text.
std::string sem_caracteres_de_controle(std::string_view texto);

// Only characters of standard Base64: letters, digits, "+", "/" and "=".
// The system's libsodium decodes any byte above 0x7f as "/", so its decoder
// alone would take such a text for valid Base64.
bool so_alfabeto_base64(std::string_view texto);

// Well-formed UTF-8 as a JSON parser takes it inside a string: no overlong
// forms, no surrogates, nothing above U+10FFFF, no sequence cut short.
bool utf8_valido(std::string_view texto);

}  // namespace quadrel
