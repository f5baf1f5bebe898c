// The line structure shared by minisign's key and signature files.
#pragma once

#include <string_view>
#include <vector>

namespace quadrel {

// The file's lines without their line feeds (a carriage return before one is
// dropped too). A last line without a line feed still counts; the empty
// remainder after a final line feed does not.
std::vector<std::string_view> linhas_de(std::string_view texto);

inline constexpr std::string_view PREFIXO_COMENTARIO_NAO_CONFIAVEL = "untrusted comment: ";
inline constexpr std::string_view PREFIXO_COMENTARIO_CONFIAVEL = "trusted comment: ";

}  // namespace quadrel
