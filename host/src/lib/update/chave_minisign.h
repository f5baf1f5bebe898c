// The public key that update packages must be signed with, in the form the
// configuration carries it: the Base64 of a minisign public-key file.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/result.h"

namespace quadrel {

struct ChaveMinisign {
    std::array<std::uint8_t, 8> id{};
    std::array<std::uint8_t, 32> chave{};  // Ed25519
};

// The file must hold the untrusted comment line and the key line, which is
// the Base64 of "Ed", the key id and the key.
Result<ChaveMinisign> ler_chave_minisign(std::string_view arquivo_em_base64);

}  // namespace quadrel
