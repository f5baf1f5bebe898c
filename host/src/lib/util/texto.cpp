#include "util/texto.h"

namespace quadrel {

std::string primeiros_pontos_de_codigo(std::string_view texto, std::size_t maximo) {
    std::size_t pontos = 0;
    for (std::size_t i = 0; i < texto.size(); ++i) {
        // Every byte that is not a continuation byte starts a code point.
        if ((static_cast<unsigned char>(texto[i]) & 0xC0) != 0x80) {
            if (pontos == maximo) return std::string(texto.substr(0, i));
            ++pontos;
        }
    }
    return std::string(texto);
}

bool so_alfabeto_base64(std::string_view texto) {
    for (char c : texto)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
              c == '='))
            return false;
    return true;
}

}  // namespace quadrel
