#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quadrel_refsvc {

// Standard Base64 with padding, as minisign's files and the update manifest
// use it.
std::string base64_encode(std::string_view bytes);
// nullopt for anything that is not padded standard Base64.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace quadrel_refsvc
