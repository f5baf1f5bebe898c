/*
 * Decides whether an address may go to the desktop, and in what form. A web link passes unchanged
 * if it has a host and no control characters. A mail link is split, decoded, filtered and encoded
 * again, and one bad piece refuses the whole link. The length limit holds for the input and for
 * the result.
 */
#include "navigation/endereco_fora.h"

#include <array>
#include <vector>

#include "util/url.h"

namespace quadrel {
namespace {

bool sem_reserva(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

// Every byte but the unreserved ones and those in `tambem` percent-encoded.
std::string codificar(std::string_view texto, std::string_view tambem = {}) {
    constexpr char HEX[] = "0123456789ABCDEF";
    std::string saida;
    for (char ch : texto) {
        // A plain char may be negative for bytes from 0x80 up, and would then index outside HEX.
        auto c = static_cast<unsigned char>(ch);
        if (sem_reserva(c) || tambem.find(ch) != std::string_view::npos) {
            saida += ch;
        } else {
            saida += '%';
            // High half first, then the low one: a space, 0x20, becomes "%20".
            saida += HEX[c >> 4];
            saida += HEX[c & 0xF];
        }
    }
    return saida;
}

bool tem_controle(std::string_view texto) {
    for (char ch : texto)
        if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) return true;
    return false;
}

std::optional<std::string> link_de_email(std::string_view resto) {
    // A fragment means nothing to a mail client.
    resto = resto.substr(0, resto.find('#'));
    const auto interrogacao = resto.find('?');
    // Decoded before the check, so a line break written as "%0A" is found too.
    auto endereco = sem_escapes_percentuais(resto.substr(0, interrogacao));
    // Addresses are one line; a control character is no part of one.
    if (!endereco || tem_controle(*endereco)) return std::nullopt;
    // '?', '&' and '%' are not in the list: one that was escaped in the address is escaped again
    // and cannot start a field.
    std::string saida = "mailto:" + codificar(*endereco, "@!$'*+,;=");

    constexpr std::array<std::string_view, 4> mantidos{"subject", "body", "cc", "bcc"};
    // Changes to '&' only after a kept field, so "?attach=x&subject=Oi" becomes "?subject=Oi".
    char separador = '?';
    std::string_view consulta = interrogacao == std::string_view::npos ? std::string_view{}
                                                                       : resto.substr(interrogacao + 1);
    while (!consulta.empty()) {
        const auto fim = consulta.find('&');
        std::string_view campo = consulta.substr(0, fim);
        consulta = fim == std::string_view::npos ? std::string_view{} : consulta.substr(fim + 1);
        const auto igual = campo.find('=');
        auto nome = sem_escapes_percentuais(campo.substr(0, igual));
        auto valor = sem_escapes_percentuais(igual == std::string_view::npos ? std::string_view{} : campo.substr(igual + 1));
        // This comes before the filter, so a broken escape refuses the link even in a field that
        // would be dropped.
        if (!nome || !valor) return std::nullopt;
        // Compared decoded and in lower case, so "%42CC" counts as "bcc".
        const std::string chave = minusculas(*nome);
        bool mantido = false;
        for (std::string_view m : mantidos) mantido = mantido || chave == m;
        if (!mantido) continue;
        // A message's text may have line breaks; an address field may not.
        if (chave != "body" && chave != "subject" && tem_controle(*valor)) return std::nullopt;
        saida += separador + chave + "=" + codificar(*valor);
        separador = '&';
    }
    return saida;
}

}  // namespace

std::optional<std::string> endereco_para_fora(std::string_view url) {
    if (url.size() > LIMITE_ENDERECO_FORA) return std::nullopt;
    auto analisada = analisar_url(url);
    if (!analisada) return std::nullopt;
    std::optional<std::string> saida;
    if (analisada->esquema == "http" || analisada->esquema == "https") {
        if (analisada->host.empty() || tem_controle(url)) return std::nullopt;
        saida = std::string(url);
    } else if (analisada->esquema == "mailto") {
        saida = link_de_email(url.substr(url.find(':') + 1));
    }
    // Encoding can triple a byte: 3000 accented bytes fit the limit on the way in, but make 9000
    // here.
    if (!saida || saida->size() > LIMITE_ENDERECO_FORA) return std::nullopt;
    return saida;
}

}  // namespace quadrel
