// A launch argument on its way to the page, as a room link travels it:
// recognised among the arguments, reduced to its room path by the link
// router, and handed to the page's hook as a script string literal.
// Properties: recognition only lower-cases the scheme and only takes the
// configured one; an accepted link's room path is "/room/" followed by 3 to
// 64 of [a-z0-9-], taken from the link as written; and the script literal
// of any text, room path or not, reads back as exactly that text without
// ending the literal or the line early.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/ganchos_pagina.h"
#include "deeplink/caminho_sala.h"
#include "deeplink/reconhecer_link.h"
#include "fuzz_support.h"

namespace {

using namespace quadrel;
using fuzz::exigir;

bool caractere_de_sala(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }

void conferir_caminho(std::string_view link, const std::string& caminho) {
    constexpr std::string_view ROTA = "/room/";
    exigir(caminho.starts_with(ROTA), "room path without its route");
    const std::string_view id = std::string_view(caminho).substr(ROTA.size());
    exigir(id.size() >= 3 && id.size() <= 64, "room id of the wrong length");
    for (char c : id) exigir(caractere_de_sala(c), "room id with a character outside [a-z0-9-]");
    // The id is the link's own text after "orvalis://room/", never a decoded
    // or rebuilt one.
    exigir(link.starts_with("orvalis://room/" + std::string(id)), "room path not taken from the link as written");
}

void escrever_utf8(std::string& s, std::uint32_t c) {
    if (c < 0x80) {
        s.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        s.push_back(static_cast<char>(0xC0 | (c >> 6)));
        s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        s.push_back(static_cast<char>(0xE0 | (c >> 12)));
        s.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

int hexa(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads a double-quoted script literal the way a script engine does, for the
// escapes a literal may hold; fails on anything that would end the literal
// or the line before the closing quote.
std::string ler_literal(std::string_view literal) {
    exigir(literal.size() >= 2 && literal.front() == '"' && literal.back() == '"', "literal not between quotes");
    const std::string_view corpo = literal.substr(1, literal.size() - 2);
    std::string texto;
    for (std::size_t i = 0; i < corpo.size(); ++i) {
        const char c = corpo[i];
        exigir(c != '"', "a quote ends the literal early");
        exigir(c != '\n' && c != '\r', "a line break inside the literal");
        exigir(!corpo.substr(i).starts_with("\xE2\x80\xA8") && !corpo.substr(i).starts_with("\xE2\x80\xA9"),
               "a line or paragraph separator inside the literal");
        if (c != '\\') {
            texto.push_back(c);
            continue;
        }
        exigir(++i < corpo.size(), "the literal ends in a lone backslash");
        switch (corpo[i]) {
            case '\\': texto.push_back('\\'); break;
            case '"': texto.push_back('"'); break;
            case 'n': texto.push_back('\n'); break;
            case 'r': texto.push_back('\r'); break;
            case 't': texto.push_back('\t'); break;
            case 'u': {
                exigir(i + 4 < corpo.size(), "short \\u escape");
                std::uint32_t ponto = 0;
                for (int k = 1; k <= 4; ++k) {
                    const int h = hexa(corpo[i + k]);
                    exigir(h >= 0, "bad \\u escape");
                    ponto = ponto * 16 + static_cast<std::uint32_t>(h);
                }
                escrever_utf8(texto, ponto);
                i += 4;
                break;
            }
            default: fuzz::falha("an escape the writer never makes");
        }
    }
    return texto;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    const std::string argumento(reinterpret_cast<const char*>(dados), tamanho);

    const std::vector<std::string> esquemas = {"orvalis"};
    if (auto link = reconhecer_link({"/usr/bin/orvalis-quadrel", argumento}, esquemas)) {
        exigir(link->size() == argumento.size(), "recognition changed the link's length");
        const std::size_t dois_pontos = link->find(':');
        exigir(link->substr(0, dois_pontos) == "orvalis", "recognised a scheme that is not configured");
        exigir(link->substr(dois_pontos) == argumento.substr(dois_pontos), "recognition changed more than the scheme");
        if (auto caminho = caminho_sala(*link)) {
            conferir_caminho(*link, *caminho);
            exigir(ganchos::abrir_link(*caminho) ==
                       "window.OrvalisDesktop && window.OrvalisDesktop.abrirLink(\"" + *caminho + "\")",
                   "the hook call does not carry the room path as it is");
        }
    }
    // The router also gets texts that never went through recognition.
    if (auto caminho = caminho_sala(argumento)) conferir_caminho(argumento, *caminho);

    exigir(ler_literal(texto_para_script(argumento)) == argumento, "the script literal does not read back as the text");
    return 0;
}
