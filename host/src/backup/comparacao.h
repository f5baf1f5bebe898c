// The check that spares a write: does the target already hold these bytes?
#pragma once

#include <string>
#include <string_view>

namespace quadrel::backup {

// True only when "pasta/nome" is a regular file, readable, whose content is
// exactly "bytes". A file that cannot be read counts as different.
bool conteudo_igual(int pasta, const std::string& nome, std::string_view bytes);

enum class ComparacaoBase64 { Igual, Diferente, Invalido };

// The same question for the bytes of a strict Base64 text, decoded a piece
// at a time, so that an unchanged large file costs no decoded copy of
// itself. Igual only when the whole text is valid and matches; Invalido
// when a piece read before the first difference is not valid Base64;
// Diferente tells nothing about the rest of the text.
ComparacaoBase64 conteudo_igual_base64(int pasta, const std::string& nome, std::string_view texto);

}  // namespace quadrel::backup
