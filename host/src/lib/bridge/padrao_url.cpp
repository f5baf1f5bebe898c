/*
 * Parses grant patterns into URL parts once, then tests page URLs part by part, with the glob
 * reserved for the path.
 */
#include "bridge/padrao_url.h"

namespace quadrel {

bool casa_curinga(std::string_view padrao, std::string_view texto) {
    // Iterative matcher with one backtrack point: linear in practice, and no
    // recursion for a page to exhaust with a long path.
    std::size_t p = 0, t = 0, estrela = std::string_view::npos, retorno = 0;
    while (t < texto.size()) {
        if (p < padrao.size() && padrao[p] == '*') {
            // Only the latest star is kept. For "/a*c" against "/abcc", the star first takes
            // nothing, then "b", then "bc" as each retry moves retorno on by one, and the last "c"
            // ends both.
            estrela = p++;
            retorno = t;
        } else if (p < padrao.size() && padrao[p] == texto[t]) {
            ++p;
            ++t;
        } else if (estrela != std::string_view::npos) {
            p = estrela + 1;
            t = ++retorno;
        } else {
            return false;
        }
    }
    while (p < padrao.size() && padrao[p] == '*') ++p;
    return p == padrao.size();
}

std::optional<PadraoUrl> PadraoUrl::ler(std::string_view padrao) {
    auto partes = analisar_url(padrao);
    if (!partes || partes->host.empty() || (partes->esquema != "http" && partes->esquema != "https"))
        return std::nullopt;
    // An empty path becomes "/" here and in casa, so a pattern without a path covers the root page
    // alone, not the pages below it.
    if (partes->caminho.empty()) partes->caminho = "/";
    PadraoUrl resultado;
    resultado.texto_ = std::string(padrao);
    resultado.partes_ = std::move(*partes);
    return resultado;
}

bool PadraoUrl::casa(std::string_view url) const {
    auto partes = analisar_url(url);
    if (!partes) return false;
    if (partes->caminho.empty()) partes->caminho = "/";
    return partes->esquema == partes_.esquema && partes->host == partes_.host &&
           partes->porta_efetiva() == partes_.porta_efetiva() &&
           casa_curinga(partes_.caminho, partes->caminho);
}

}  // namespace quadrel
