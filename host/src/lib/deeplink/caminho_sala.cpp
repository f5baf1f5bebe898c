#include "deeplink/caminho_sala.h"

#include <algorithm>

namespace quadrel {
namespace {

constexpr std::size_t ID_MINIMO = 3;
constexpr std::size_t ID_MAXIMO = 64;

bool caractere_de_id(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }

}  // namespace

std::optional<std::string> caminho_sala(std::string_view link) {
    if (!link.starts_with(PREFIXO_LINK)) return std::nullopt;
    std::string_view resto = link.substr(PREFIXO_LINK.size());
    // Cut before the slashes are trimmed, so a "/" inside the query is never looked at. Without
    // "?" or "#", the whole rest is kept.
    resto = resto.substr(0, resto.find_first_of("?#"));
    if (!resto.starts_with(ROTA_SALA)) return std::nullopt;
    std::string_view id = resto.substr(ROTA_SALA.size());
    while (!id.empty() && id.back() == '/') id.remove_suffix(1);
    if (id.size() < ID_MINIMO || id.size() > ID_MAXIMO) return std::nullopt;
    if (!std::all_of(id.begin(), id.end(), caractere_de_id)) return std::nullopt;
    return "/room/" + std::string(id);
}

}  // namespace quadrel
