// Opening the target for the comparison that may spare a write.
#pragma once

#include <cstddef>
#include <string>

#include "util/descritor.h"

namespace quadrel::backup {

// "pasta/nome" opened for reading when it is a regular file, never a link,
// of exactly "tamanho" bytes; an invalid descriptor otherwise.
Descritor abrir_com_tamanho(int pasta, const std::string& nome, std::size_t tamanho);

}  // namespace quadrel::backup
