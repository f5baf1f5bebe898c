// The check that spares a write: does the target already hold these bytes?
#pragma once

#include <string>
#include <string_view>

namespace quadrel::backup {

// True only when "pasta/nome" is a regular file, readable, whose content is
// exactly "bytes". A file that cannot be read counts as different.
bool conteudo_igual(int pasta, const std::string& nome, std::string_view bytes);

}  // namespace quadrel::backup
