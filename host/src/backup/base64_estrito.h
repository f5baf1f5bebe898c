// Base64 of "data" when "binary" is true: the standard alphabet, padded,
// canonical, with nothing else in the text.
#pragma once

#include <optional>
#include <string>

namespace quadrel::backup {

// The decoded bytes, or nullopt for anything that is not exactly such a text:
// missing or extra padding, white space, the URL-safe alphabet, or trailing
// bits that are not zero.
std::optional<std::string> decodificar_base64(const std::string& texto);

}  // namespace quadrel::backup
