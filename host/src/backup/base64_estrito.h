// Base64 of "data" when "binary" is true: the standard alphabet, padded,
// canonical, with nothing else in the text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quadrel::backup {

// The decoded bytes, or nullopt for anything that is not exactly such a text:
// missing or extra padding, white space, the URL-safe alphabet, or trailing
// bits that are not zero.
std::optional<std::string> decodificar_base64(std::string_view texto);

// Bytes that a text of this length holds, its padding counted; only
// meaningful for a text whose length is a multiple of four.
std::size_t tamanho_decodificado(std::string_view texto);

// One piece of such a text (a multiple of four characters long) decoded into
// saida, which has room for three bytes per four characters. Only the last
// piece may end in padding. The number of bytes written, or nullopt where
// the whole text would be refused.
std::optional<std::size_t> decodificar_pedaco(std::string_view pedaco, bool ultimo, unsigned char* saida);

}  // namespace quadrel::backup
