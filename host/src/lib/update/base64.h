// Standard Base64 (with padding), as the key and signature texts use it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace quadrel {

// nullopt for anything but canonical padded Base64; no spaces or line breaks.
std::optional<std::vector<std::uint8_t>> decodificar_base64(std::string_view texto);

}  // namespace quadrel
