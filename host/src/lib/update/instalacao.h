// Putting a verified package to work: on Linux the package is the new
// executable, which takes the running one's place before the program starts
// again; on Windows it is an installer, started before the program ends.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/platform.h"
#include "platform/result.h"
#include "update/atualizador.h"
#include "update/descritor_atualizacao.h"

namespace quadrel {

// The running executable as the system names it (on Linux without the
// " (deleted)" it gains once a previous installation replaced the file).
Result<std::string> caminho_do_executavel_em_uso();

// The program an installation updates: the one the options name, else the
// running executable.
Result<std::string> executavel_instalado(const OpcoesAtualizador& opcoes);

// Installs a package whose signature was checked, then hands over: Linux
// replaces the executable and restarts the program, Windows starts the
// installer and ends the program with status 0. On the real platform a
// success does not return; an error leaves the program running unchanged.
Status aplicar_pacote(platform::Platform& plataforma, const DescritorAtualizacao& descritor,
                      std::span<const std::uint8_t> pacote, const OpcoesAtualizador& opcoes);

// Windows: deletes the installers earlier updates left in the folder they
// were written to (the options', else the user's temporary folder). Each was
// running when its program ended, so nothing could delete it then; one
// still running stays for a later start. Linux: nothing to do.
void apagar_instaladores_deixados(const OpcoesAtualizador& opcoes);

// Linux. Writes the package beside the file at caminho under a new name,
// flushes it, makes it executable and renames it over caminho, so the path
// holds either the old program or the whole new one. The temporary file
// never stays behind; errors carry the file system's own text.
Status substituir_executavel(const std::string& caminho, std::span<const std::uint8_t> pacote);

}  // namespace quadrel
