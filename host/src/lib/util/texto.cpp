#include "util/texto.h"

#include <cstdint>
#include <cstring>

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

std::string sem_caracteres_de_controle(std::string_view texto) {
    std::string limpo;
    limpo.reserve(texto.size());
    for (std::size_t i = 0; i < texto.size(); ++i) {
        const auto byte = static_cast<unsigned char>(texto[i]);
        if ((byte < 0x20 && byte != '\n' && byte != '\t') || byte == 0x7F) continue;
        // In UTF-8 the C1 controls are 0xC2 followed by 0x80 to 0x9F.
        if (byte == 0xC2 && i + 1 < texto.size()) {
            const auto seguinte = static_cast<unsigned char>(texto[i + 1]);
            if (seguinte >= 0x80 && seguinte <= 0x9F) {
                ++i;
                continue;
            }
        }
        limpo.push_back(static_cast<char>(byte));
    }
    return limpo;
}

bool so_alfabeto_base64(std::string_view texto) {
    for (char c : texto)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
              c == '='))
            return false;
    return true;
}

bool utf8_valido(std::string_view texto) {
    const auto* p = reinterpret_cast<const unsigned char*>(texto.data());
    const unsigned char* const fim = p + texto.size();
    while (p < fim) {
        // Large texts are mostly ASCII: sixteen bytes at a time while they are.
        while (fim - p >= 16) {
            std::uint64_t a, b;
            std::memcpy(&a, p, 8);
            std::memcpy(&b, p + 8, 8);
            if ((a | b) & 0x8080808080808080ull) break;
            p += 16;
        }
        if (p == fim) break;
        const unsigned c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        // The first continuation byte's range depends on the lead byte; it
        // is what rules out overlong forms, surrogates and too-high values.
        std::size_t seguintes;
        unsigned menor = 0x80, maior = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) seguintes = 1;
        else if (c >= 0xE0 && c <= 0xEF) {
            seguintes = 2;
            if (c == 0xE0) menor = 0xA0;
            if (c == 0xED) maior = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            seguintes = 3;
            if (c == 0xF0) menor = 0x90;
            if (c == 0xF4) maior = 0x8F;
        } else {
            return false;
        }
        if (static_cast<std::size_t>(fim - p) <= seguintes) return false;
        if (p[1] < menor || p[1] > maior) return false;
        for (std::size_t i = 2; i <= seguintes; ++i)
            if ((p[i] & 0xC0) != 0x80) return false;
        p += seguintes + 1;
    }
    return true;
}

}  // namespace quadrel
