// Which page origins the permission table grants, and whether the main
// window shows the service (the origin test of the link router). The input
// is a pattern (or service origin) line and a page URL line; a grant is
// checked against a reading of both texts made here without the URL parser
// the host uses: neither test ever takes a page whose scheme, host or port
// differs from the pattern's or the service's for the same origin. An input
// that starts with "{" is a whole permission document instead, which must
// load or be refused without anything escaping.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/padrao_url.h"
#include "bridge/permissoes.h"
#include "fuzz_support.h"

namespace {

using namespace quadrel;
using fuzz::exigir;

struct Origem {
    std::string esquema, host;
    int porta;
    bool operator==(const Origem&) const = default;
};

std::string minusculas_ascii(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
}

int hexa(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(c | 0x20);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Percent escapes in a host name stand for the bytes they encode.
std::optional<std::string> sem_escapes(std::string_view s) {
    std::string r;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            r.push_back(s[i]);
            continue;
        }
        if (i + 2 >= s.size() || hexa(s[i + 1]) < 0 || hexa(s[i + 2]) < 0) return std::nullopt;
        r.push_back(static_cast<char>(hexa(s[i + 1]) * 16 + hexa(s[i + 2])));
        i += 2;
    }
    return r;
}

// scheme "://" [userinfo "@"] host [":" port] then "/", "?", "#" or the end,
// as the generic URI syntax lays out an http(s) address.
std::optional<Origem> origem_de(std::string_view url) {
    const std::size_t dois_pontos = url.find(':');
    if (dois_pontos == std::string_view::npos || url.substr(dois_pontos, 3) != "://") return std::nullopt;
    Origem o;
    o.esquema = minusculas_ascii(url.substr(0, dois_pontos));
    if (o.esquema != "http" && o.esquema != "https") return std::nullopt;
    std::string_view autoridade = url.substr(dois_pontos + 3);
    autoridade = autoridade.substr(0, autoridade.find_first_of("/?#"));
    if (std::size_t arroba = autoridade.rfind('@'); arroba != std::string_view::npos)
        autoridade.remove_prefix(arroba + 1);
    std::string_view host = autoridade, porta;
    const std::size_t fim_host = autoridade.starts_with('[') ? autoridade.find(']') : 0;
    if (fim_host == std::string_view::npos) return std::nullopt;
    if (std::size_t p = autoridade.find(':', fim_host); p != std::string_view::npos) {
        host = autoridade.substr(0, p);
        porta = autoridade.substr(p + 1);
    }
    auto decodificado = sem_escapes(host);
    if (!decodificado) return std::nullopt;
    o.host = minusculas_ascii(*decodificado);
    if (porta.empty()) {
        o.porta = o.esquema == "http" ? 80 : 443;
    } else {
        o.porta = 0;
        for (char c : porta) {
            if (c < '0' || c > '9' || o.porta > 65535) return std::nullopt;
            o.porta = o.porta * 10 + (c - '0');
        }
    }
    return o;
}

void documento(std::string_view texto) {
    auto permissoes = Permissoes::ler(texto);
    if (!permissoes) return;
    using Kind = platform::PageOrigin::Kind;
    for (const char* url : {"https://app.example/", "http://localhost:3001/room/abc"})
        (void)permissoes.valor().permite("notificar", "main", {Kind::Remote, url});
    (void)permissoes.valor().permite("notificar", "main", {Kind::Local, "quadrel://localhost/"});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    const std::string_view texto(reinterpret_cast<const char*>(dados), tamanho);
    if (texto.starts_with('{')) {
        documento(texto);
        return 0;
    }
    const std::size_t quebra = texto.find('\n');
    if (quebra == std::string_view::npos) return 0;
    const std::string_view linha_padrao = texto.substr(0, quebra), url = texto.substr(quebra + 1);

    const auto servico = analisar_url(linha_padrao), pagina = analisar_url(url);
    if (servico && pagina && mesma_origem(*servico, *pagina) && (servico->esquema == "http" || servico->esquema == "https")) {
        const auto do_servico = origem_de(linha_padrao), da_pagina = origem_de(url);
        exigir(do_servico && da_pagina && *do_servico == *da_pagina, "took a page of another origin for the service's");
    }

    auto padrao = PadraoUrl::ler(linha_padrao);
    if (!padrao || !padrao->casa(url)) return 0;
    const auto do_padrao = origem_de(linha_padrao);
    const auto da_pagina = origem_de(url);
    exigir(do_padrao.has_value(), "a pattern was read that is not scheme://host[:port]");
    exigir(da_pagina.has_value(), "granted a page whose address has no scheme://host[:port]");
    exigir(*do_padrao == *da_pagina, "granted a page of another scheme, host or port");
    return 0;
}
