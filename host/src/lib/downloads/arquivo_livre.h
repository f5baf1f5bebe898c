// A file of its own for each download: the suggested name made safe, and a
// free name beside it when that one is taken. Nothing is ever written over.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quadrel {

// The suggested name as a plain file name: no folders, no control
// characters, no leading dots (the folder may be the home folder, where a
// dot file is configuration), nothing the system would read otherwise
// (nome_no_sistema.h), "download" when nothing is left.
std::string nome_seguro(std::string_view sugerido);

// The n-th name beside this one: "relatorio.pdf" -> "relatorio (2).pdf".
std::string nome_alternativo(const std::string& nome, int n);

// Creates an empty file in the folder under the first free one of the name
// and its alternatives, so that no other download takes it, and gives its
// path; nullopt when the folder takes no file.
std::optional<std::string> reservar_arquivo(const std::string& pasta, std::string_view sugerido);

}  // namespace quadrel
