#include "app/ambiente_reinicio.h"

#include <algorithm>
#include <string_view>

namespace quadrel {
namespace {

// Windows keeps a drive's current folder in entries that start with '='
// ("=C:=C:\\..."): a name ends at the first '=' after its first character.
std::string_view nome_de(std::string_view entrada) {
    const auto igual = entrada.find('=', 1);
    return igual == std::string_view::npos ? entrada : entrada.substr(0, igual);
}

}  // namespace

std::vector<std::string> ambiente_do_reinicio(std::vector<std::string> atual, const VariaveisAmbiente& acrescimos) {
    for (const auto& acrescimo : acrescimos) {
        const std::string& nome = acrescimo.first;
        std::string entrada = nome + "=" + acrescimo.second;
        auto mesma = std::find_if(atual.begin(), atual.end(), [&](const std::string& e) { return nome_de(e) == nome; });
        if (mesma != atual.end()) *mesma = std::move(entrada);
        else atual.push_back(std::move(entrada));
    }
    return atual;
}

}  // namespace quadrel
