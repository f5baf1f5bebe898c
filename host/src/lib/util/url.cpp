/*
 * Splits an absolute address into decoded parts and compares origins. analisar_url consumes the
 * text from left to right and gives nullopt at the first malformed part. The delimiters between
 * parts are looked for in the raw text and each piece is decoded afterwards, so an escaped "/" or
 * "@" cannot move the boundary between host, path and query. The port rules in porta_efetiva serve
 * both the written origin and the comparison of two origins.
 */
#include "util/url.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace quadrel {
namespace {

int valor_hexadecimal(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Unlike decodificar, this accepts "%00" and yields a NUL byte, so the result may not suit a C
// string.
std::optional<std::string> sem_escapes_percentuais(std::string_view texto) {
    std::string saida;
    saida.reserve(texto.size());
    for (std::size_t i = 0; i < texto.size(); ++i) {
        if (texto[i] != '%') {
            saida += texto[i];
            continue;
        }
        // Both digits must be present: "%4" at the end is refused, while "%41" gives 4 * 16 + 1 =
        // 65, the letter "A".
        if (i + 2 >= texto.size()) return std::nullopt;
        const int alto = valor_hexadecimal(texto[i + 1]), baixo = valor_hexadecimal(texto[i + 2]);
        if (alto < 0 || baixo < 0) return std::nullopt;
        saida += static_cast<char>(alto * 16 + baixo);
        i += 2;
    }
    return saida;
}

std::string minusculas(std::string texto) {
    // The lambda takes an unsigned char because std::tolower is undefined for negative values
    // other than EOF, which a signed char could pass.
    std::transform(texto.begin(), texto.end(), texto.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return texto;
}

namespace {

bool letra(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool digito(char c) { return c >= '0' && c <= '9'; }

int hexa(char c) {
    if (digito(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Percent escapes replaced by the bytes they stand for. A broken escape, or
// one that stands for NUL (which would cut the text short wherever it goes
// on as a C string), makes the whole address unusable.
std::optional<std::string> decodificar(std::string_view texto) {
    std::string saida;
    saida.reserve(texto.size());
    for (std::size_t i = 0; i < texto.size(); ++i) {
        if (texto[i] != '%') {
            saida.push_back(texto[i]);
            continue;
        }
        if (i + 2 >= texto.size()) return std::nullopt;
        const int alto = hexa(texto[i + 1]), baixo = hexa(texto[i + 2]);
        if (alto < 0 || baixo < 0 || (alto == 0 && baixo == 0)) return std::nullopt;
        saida.push_back(static_cast<char>(alto * 16 + baixo));
        i += 2;
    }
    return saida;
}

// Four dot-separated decimal numbers up to 255: what a host must not be
// spelled as with escapes.
bool endereco_ipv4(std::string_view host) {
    int partes = 0;
    while (true) {
        std::size_t fim = host.find('.');
        std::string_view parte = host.substr(0, fim);
        if (parte.empty() || parte.size() > 3 || !std::all_of(parte.begin(), parte.end(), digito)) return false;
        int valor = 0;
        // At most three digits were let through, so the value always fits and the result of
        // from_chars needs no check.
        std::from_chars(parte.data(), parte.data() + parte.size(), valor);
        if (valor > 255) return false;
        ++partes;
        if (fim == std::string_view::npos) break;
        host.remove_prefix(fim + 1);
    }
    return partes == 4;
}

// The inside of "[...]": an IPv6 address (hex groups, colons, an IPv4 tail).
bool endereco_ipv6(std::string_view texto) {
    if (texto.find(':') == std::string_view::npos) return false;
    return std::all_of(texto.begin(), texto.end(), [](char c) { return hexa(c) >= 0 || c == ':' || c == '.'; });
}

std::optional<std::string> ler_host(std::string_view texto) {
    if (texto.starts_with('[')) {
        if (texto.size() < 2 || texto.back() != ']') return std::nullopt;
        std::string_view dentro = texto.substr(1, texto.size() - 2);
        if (!endereco_ipv6(dentro)) return std::nullopt;
        // The brackets are dropped, so "[::1]" is kept as "::1", and nothing inside them is
        // percent-decoded.
        return std::string(dentro);
    }
    auto host = decodificar(texto);
    if (!host) return std::nullopt;
    // An address has to be written as one: escapes that spell it are refused.
    if (texto.find('%') != std::string_view::npos && endereco_ipv4(*host)) return std::nullopt;
    // Names beyond ASCII would need their IDNA form to be compared; the
    // service's origin and the granted pages are ASCII.
    if (std::any_of(host->begin(), host->end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        return std::nullopt;
    return host;
}

// RFC 3986, 5.2.4: "." and ".." segments resolved, as the engine resolves
// them before it requests the path.
std::string sem_segmentos_de_ponto(std::string_view entrada) {
    // Segments move from entrada to saida one at a time, each with its leading slash. For
    // "/a/b/../c", saida holds "/a/b" when "/../" is met; "/b" is erased, "/c" is left to read,
    // and the result is "/a/c".
    std::string saida;
    auto remover_ultimo = [&saida] {
        // With no slash left everything goes, so surplus ".." segments stop at the root instead of
        // failing.
        const std::size_t barra = saida.rfind('/');
        saida.erase(barra == std::string::npos ? 0 : barra);
    };
    while (!entrada.empty()) {
        if (entrada.starts_with("../")) {
            entrada.remove_prefix(3);
        } else if (entrada.starts_with("./")) {
            entrada.remove_prefix(2);
        } else if (entrada.starts_with("/./")) {
            entrada.remove_prefix(2);
        } else if (entrada == "/.") {
            entrada = "/";
        } else if (entrada.starts_with("/../")) {
            // Three characters go, not four: the slash that remains starts the next segment.
            entrada.remove_prefix(3);
            remover_ultimo();
        } else if (entrada == "/..") {
            entrada = "/";
            remover_ultimo();
        } else if (entrada == "." || entrada == "..") {
            entrada = {};
        } else {
            // The search skips a leading slash, so each pass takes at least one character and the
            // loop ends.
            const std::size_t fim = entrada.find('/', entrada.front() == '/' ? 1 : 0);
            const std::string_view segmento = entrada.substr(0, fim);
            saida.append(segmento);
            entrada.remove_prefix(segmento.size());
        }
    }
    return saida;
}

}  // namespace

int UrlAnalisada::porta_efetiva() const {
    // A negative porta means that the address named none; -1 is also the answer for a scheme
    // without a known default.
    if (porta >= 0) return porta;
    if (esquema == "http" || esquema == "ws") return 80;
    if (esquema == "https" || esquema == "wss") return 443;
    return -1;
}

std::string UrlAnalisada::origem() const {
    std::string texto = esquema + "://" + host;
    UrlAnalisada so_esquema;
    so_esquema.esquema = esquema;
    int padrao = so_esquema.porta_efetiva();
    if (porta >= 0 && porta != padrao) texto += ":" + std::to_string(porta);
    return texto;
}

bool mesma_origem(const UrlAnalisada& a, const UrlAnalisada& b) {
    return !a.host.empty() && a.esquema == b.esquema && a.host == b.host && a.porta_efetiva() == b.porta_efetiva();
}

// The generic syntax of RFC 3986 for absolute addresses:
// scheme ":" ["//" [userinfo "@"] host [":" port]] path ["?" query] ["#" fragment],
// each part decoded.
std::optional<UrlAnalisada> analisar_url(std::string_view texto) {
    // decodificar refuses only the escaped NUL; a literal one has to be caught here.
    if (texto.find('\0') != std::string_view::npos) return std::nullopt;
    UrlAnalisada url;

    std::size_t p = 0;
    // The first character must be a letter; digits, "+", "-" and "." count only after it.
    while (p < texto.size() &&
           (letra(texto[p]) || (p > 0 && (digito(texto[p]) || texto[p] == '+' || texto[p] == '-' || texto[p] == '.'))))
        ++p;
    if (p == 0 || p >= texto.size() || texto[p] != ':') return std::nullopt;
    url.esquema = minusculas(std::string(texto.substr(0, p)));
    std::string_view resto = texto.substr(p + 1);

    if (resto.starts_with("//")) {
        resto.remove_prefix(2);
        // find_first_of gives npos when nothing follows the authority; std::min turns that into
        // the text's length.
        const std::size_t fim = std::min(resto.find_first_of("/?#"), resto.size());
        std::string_view autoridade = resto.substr(0, fim);
        resto.remove_prefix(fim);
        if (const std::size_t arroba = autoridade.find('@'); arroba != std::string_view::npos) {
            auto usuario = decodificar(autoridade.substr(0, arroba));
            if (!usuario) return std::nullopt;
            url.usuario = std::move(*usuario);
            autoridade.remove_prefix(arroba + 1);
        }
        std::size_t fim_host = autoridade.size();
        // Colons inside the brackets belong to the address, so the port is looked for only after
        // "]". In "[::1]:8080" the bracket is at 4, fim_host is 5 and the port starts at 6.
        if (autoridade.starts_with('[')) {
            const std::size_t fecha = autoridade.find(']');
            if (fecha == std::string_view::npos) return std::nullopt;
            fim_host = fecha + 1;
            if (fim_host < autoridade.size() && autoridade[fim_host] != ':') return std::nullopt;
        } else {
            fim_host = std::min(autoridade.find(':'), autoridade.size());
        }
        auto host = ler_host(autoridade.substr(0, fim_host));
        if (!host) return std::nullopt;
        url.host = std::move(*host);
        // "host:" with nothing after the colon names no port.
        if (fim_host + 1 < autoridade.size()) {
            const std::string_view porta = autoridade.substr(fim_host + 1);
            if (!std::all_of(porta.begin(), porta.end(), digito)) return std::nullopt;
            unsigned long valor = 0;
            const auto [fim_numero, erro] = std::from_chars(porta.data(), porta.data() + porta.size(), valor);
            // The range test also keeps the cast to int below from losing anything.
            if (erro != std::errc{} || fim_numero != porta.data() + porta.size() || valor > 65535)
                return std::nullopt;
            url.porta = static_cast<int>(valor);
        }
    }
    // Hosts compare byte by byte in mesma_origem, so case is folded here; for other schemes the
    // host keeps its spelling.
    if (url.esquema == "http" || url.esquema == "https") url.host = minusculas(url.host);

    const std::size_t fim_caminho = std::min(resto.find_first_of("?#"), resto.size());
    auto caminho = decodificar(resto.substr(0, fim_caminho));
    if (!caminho) return std::nullopt;
    // Resolved after decoding, so escaped dots count as well: "/a/%2e%2e/b" becomes "/b".
    url.caminho = sem_segmentos_de_ponto(*caminho);
    resto.remove_prefix(fim_caminho);

    if (resto.starts_with('?')) {
        const std::size_t fim = std::min(resto.find('#'), resto.size());
        // The length leaves out the "?": in "?a=1#f", fim is 4 and three characters are taken,
        // "a=1".
        auto consulta = decodificar(resto.substr(1, fim - 1));
        if (!consulta) return std::nullopt;
        url.consulta = std::move(*consulta);
        resto.remove_prefix(fim);
    }
    if (resto.starts_with('#')) {
        auto fragmento = decodificar(resto.substr(1));
        if (!fragmento) return std::nullopt;
        url.fragmento = std::move(*fragmento);
    }
    return url;
}

}  // namespace quadrel
