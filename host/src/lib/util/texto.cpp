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

}  // namespace quadrel
