/*
 * Decodes Base64 with libsodium, accepting a text only when it was consumed to its end.
 */
#include "update/base64.h"

#include <sodium.h>

#include "util/texto.h"

namespace quadrel {

std::optional<std::vector<std::uint8_t>> decodificar_base64(std::string_view texto) {
    if (!so_alfabeto_base64(texto)) return std::nullopt;
    // Four characters make three bytes, plus slack: 8 characters reserve 9 bytes, decode to at
    // most 6 and are cut to size below.
    std::vector<std::uint8_t> bytes(texto.size() / 4 * 3 + 3);
    std::size_t tamanho = 0;
    const char* fim = nullptr;
    if (sodium_base642bin(bytes.data(), bytes.size(), texto.data(), texto.size(), nullptr, &tamanho, &fim,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        fim != texto.data() + texto.size())
        return std::nullopt;
    bytes.resize(tamanho);
    return bytes;
}

}  // namespace quadrel
