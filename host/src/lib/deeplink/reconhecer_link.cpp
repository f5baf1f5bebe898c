/*
 * Picks the link out of a launch's arguments by parsing the sole argument and matching its scheme
 * against the configured ones.
 */
#include "deeplink/reconhecer_link.h"

#include <algorithm>

#include "util/url.h"

namespace quadrel {
std::optional<std::string> reconhecer_link(const std::vector<std::string>& argumentos,
                                           const std::vector<std::string>& esquemas) {
    // The program path counts as one, so two entries mean one argument; more or fewer yield no
    // link.
    if (argumentos.size() != 2) return std::nullopt;
    const std::string& argumento = argumentos[1];
    auto url = analisar_url(argumento);
    if (!url) return std::nullopt;
    bool configurado = std::any_of(esquemas.begin(), esquemas.end(),
                                   [&](const std::string& e) { return minusculas(e) == url->esquema; });
    if (!configurado) return std::nullopt;
    // The parser accepted it as absolute, so the scheme is everything before
    // the first ":".
    std::size_t dois_pontos = argumento.find(':');
    // Only the part before the colon is lowered, because the room id is case-sensitive.
    return minusculas(argumento.substr(0, dois_pontos)) + argumento.substr(dois_pontos);
}

}  // namespace quadrel
