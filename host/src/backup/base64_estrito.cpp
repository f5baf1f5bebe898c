#include "backup/base64_estrito.h"

#include <sodium.h>

#include "util/texto.h"

namespace quadrel::backup {

std::optional<std::string> decodificar_base64(const std::string& texto) {
    if (texto.size() % 4 != 0 || !so_alfabeto_base64(texto)) return std::nullopt;
    std::string bytes(texto.size() / 4 * 3, '\0');
    std::size_t tamanho = 0;
    const char* fim = nullptr;
    // No characters to ignore, and the decoder's stopping point is checked:
    // it stops quietly at the first character it does not accept, so a text
    // with trailing garbage would otherwise pass as its valid prefix.
    int r = sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), texto.data(),
                              texto.size(), nullptr, &tamanho, &fim, sodium_base64_VARIANT_ORIGINAL);
    if (r != 0 || fim != texto.data() + texto.size()) return std::nullopt;
    bytes.resize(tamanho);
    return bytes;
}

}  // namespace quadrel::backup
