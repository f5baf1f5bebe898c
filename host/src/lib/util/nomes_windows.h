// The names Windows reads as something other than a file of that name: what
// the backup refuses and the downloads change, on Windows.
#pragma once

#include <string_view>

namespace quadrel {

// "CON", "nul.txt", "Com1 .log": Windows opens the device, whatever the
// extension, in any case, with spaces before the extension.
bool nome_de_dispositivo_windows(std::string_view nome);

// ':' names a stream of another file ("a.txt:x") or a drive; the others are
// wildcards, redirections or control characters.
bool caractere_recusado_windows(char c);

}  // namespace quadrel
