// An installation that restarts the program into a version other than the one
// it installed (a package whose own version differs from the manifest's) must
// not be repeated: the manifest would offer the same package again at every
// check, and the program would download, install and restart without end.
// The version an installation put in place travels to the new start in the
// environment; the new start compares it with its own.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace quadrel {

class Aplicacao;

inline constexpr const char* VARIAVEL_VERSAO_INSTALADA = "QUADREL_VERSAO_INSTALADA";

// What Atualizador::instalar hands to the restart.
platform::Platform::Environment ambiente_apos_instalar(const std::string& versao_instalada);

// Reads and removes the variable, so nothing this run starts inherits it.
// Call before any other thread exists: it changes the environment.
std::optional<std::string> tomar_versao_instalada();

// When the installed version is not the program's own, holds it back for this
// run and says so in one line on the standard error.
void conferir_versao_instalada(Aplicacao& app, const std::optional<std::string>& instalada);

// The offer is the version an installation of this run's start did not bring.
bool versao_retida(const Aplicacao& app, std::string_view oferecida);

}  // namespace quadrel
