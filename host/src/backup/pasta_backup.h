// The folder rule: the picked backup folder, opened for one call.
#pragma once

#include <string>

#include "util/descritor.h"

namespace quadrel::backup {

// Opens the folder at "real" (a real path remembered at pick time) as a
// directory handle, never following a link on the way: a folder swapped for
// a link since it was picked, or any link put in place of a folder above
// it, is refused like a missing one (invalid descriptor). Everything the
// call does below the folder is done relative to this handle.
Descritor abrir_pasta_escolhida(const std::string& real);

// What the file manager is given for the folder at "real".
std::string caminho_para_o_gerenciador(const std::string& real);

#ifndef _WIN32
// The same walk made one folder at a time from "/" with O_NOFOLLOW, which
// abrir_pasta_escolhida takes where the kernel has no openat2.
Descritor abrir_pasta_passo_a_passo(const std::string& real);
#endif

}  // namespace quadrel::backup
