// The room path of a room link, checked on the link's text exactly as it
// arrives: the route and the id are case-sensitive, and nothing is decoded.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quadrel {

inline constexpr std::string_view PREFIXO_LINK = "orvalis://";
inline constexpr std::string_view ROTA_SALA = "room/";

// "/room/" + id for a valid room link, nullopt for anything else. Query and
// fragment are ignored, trailing "/" of the id dropped; the id has 3 to 64
// bytes of "a"-"z", "0"-"9" and "-".
std::optional<std::string> caminho_sala(std::string_view link);

}  // namespace quadrel
