/*
 * Reads a version text into its parts and orders two such results. Reading peels the text from the
 * right: the build part goes at the first "+", the pre-release at the first "-" of what is left,
 * and the three numbers remain. That order matters because both suffixes may themselves contain
 * "-". Comparison relies on the form checked while reading, above all on numeric identifiers
 * without leading zeros.
 */
#include "update/versao_semantica.h"

#include <charconv>

namespace quadrel {
namespace {

bool digito(char c) { return c >= '0' && c <= '9'; }

bool caractere_de_identificador(char c) {
    return digito(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// An empty text passes, so ler_numero tests for that case itself.
bool so_digitos(std::string_view s) {
    for (char c : s)
        if (!digito(c)) return false;
    return true;
}

std::optional<std::uint64_t> ler_numero(std::string_view s) {
    if (s.empty() || !so_digitos(s)) return std::nullopt;
    if (s.size() > 1 && s.front() == '0') return std::nullopt;
    std::uint64_t valor = 0;
    auto [fim, erro] = std::from_chars(s.data(), s.data() + s.size(), valor);
    // A value past 64 bits, such as 18446744073709551616, is refused here instead of wrapping.
    if (erro != std::errc{} || fim != s.data() + s.size()) return std::nullopt;
    return valor;
}

// Splits at every dot; every piece must be a non-empty identifier.
std::optional<std::vector<std::string>> ler_identificadores(std::string_view s, bool sem_zeros_a_esquerda) {
    std::vector<std::string> partes;
    for (;;) {
        std::size_t ponto = s.find('.');
        std::string_view parte = s.substr(0, ponto);
        // This also catches a final dot: after "rc." the remaining text is empty and the next pass
        // ends here.
        if (parte.empty()) return std::nullopt;
        for (char c : parte)
            if (!caractere_de_identificador(c)) return std::nullopt;
        // "0" and "01a" pass, "01" does not; comparar_identificadores needs this to compare
        // numbers by length.
        if (sem_zeros_a_esquerda && parte.size() > 1 && parte.front() == '0' && so_digitos(parte))
            return std::nullopt;
        partes.emplace_back(parte);
        if (ponto == std::string_view::npos) return partes;
        s.remove_prefix(ponto + 1);
    }
}

// Numeric identifiers compare as numbers of any length: without leading
// zeros, the longer one is the larger.
std::strong_ordering comparar_identificadores(const std::string& a, const std::string& b) {
    const bool na = so_digitos(a), nb = so_digitos(b);
    if (na && nb) {
        // "9" sorts before "10" by length alone; at equal length, text order is numeric order.
        if (a.size() != b.size()) return a.size() <=> b.size();
        return a.compare(b) <=> 0;
    }
    if (na != nb) return na ? std::strong_ordering::less : std::strong_ordering::greater;
    return a.compare(b) <=> 0;
}

}  // namespace

std::optional<VersaoSemantica> ler_versao_semantica(std::string_view texto) {
    std::string_view resto = texto;
    if (std::size_t mais = resto.find('+'); mais != std::string_view::npos) {
        // Checked for form, then forgotten: it takes no part in precedence.
        if (!ler_identificadores(resto.substr(mais + 1), false)) return std::nullopt;
        resto = resto.substr(0, mais);
    }
    VersaoSemantica v;
    if (std::size_t hifen = resto.find('-'); hifen != std::string_view::npos) {
        auto pre = ler_identificadores(resto.substr(hifen + 1), true);
        if (!pre) return std::nullopt;
        v.pre_lancamento = std::move(*pre);
        resto = resto.substr(0, hifen);
    }
    std::uint64_t* campos[] = {&v.maior, &v.menor, &v.correcao};
    for (std::size_t i = 0; i < 3; ++i) {
        std::size_t ponto = resto.find('.');
        if ((i < 2) == (ponto == std::string_view::npos)) return std::nullopt;
        auto numero = ler_numero(resto.substr(0, ponto));
        if (!numero) return std::nullopt;
        *campos[i] = *numero;
        resto = i < 2 ? resto.substr(ponto + 1) : std::string_view{};
    }
    return v;
}

std::strong_ordering comparar_versoes(const VersaoSemantica& a, const VersaoSemantica& b) {
    if (auto c = a.maior <=> b.maior; c != 0) return c;
    if (auto c = a.menor <=> b.menor; c != 0) return c;
    if (auto c = a.correcao <=> b.correcao; c != 0) return c;
    // Without this case the length comparison at the end would put 1.0.0 below 1.0.0-rc.1.
    if (a.pre_lancamento.empty() || b.pre_lancamento.empty())
        return b.pre_lancamento.size() == a.pre_lancamento.size() ? std::strong_ordering::equal
               : a.pre_lancamento.empty()                          ? std::strong_ordering::greater
                                                                   : std::strong_ordering::less;
    const std::size_t n = std::min(a.pre_lancamento.size(), b.pre_lancamento.size());
    for (std::size_t i = 0; i < n; ++i)
        if (auto c = comparar_identificadores(a.pre_lancamento[i], b.pre_lancamento[i]); c != 0) return c;
    // When the shared identifiers are equal, the longer list wins: "alpha" (1) sorts before
    // "alpha.1" (2).
    return a.pre_lancamento.size() <=> b.pre_lancamento.size();
}

}  // namespace quadrel
