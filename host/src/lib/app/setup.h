// The start-time work strung together once the event loop is ready, and what
// a second launch of the program does to the running copy.
#pragma once

#include <string>
#include <vector>

#include "app/aplicacao.h"

namespace quadrel {

void executar_setup(const AppHandle& app);

void tratar_segunda_instancia(const AppHandle& app, const std::vector<std::string>& argumentos,
                              const std::string& diretorio);

}  // namespace quadrel
