// The start-time work strung together once the event loop is ready, and what
// a second launch of the program does to the running copy.
#pragma once

#include <string>
#include <vector>

#include "app/aplicacao.h"

namespace quadrel {

// What setup starts in the background at its end: the update task, which
// then starts the service probe. Replaceable so that tests of setup's other
// steps stay off the network and leave no thread running.
using TarefaDeFundo = void (*)(const AppHandle& app);

void executar_setup(const AppHandle& app, TarefaDeFundo tarefa_de_fundo = nullptr);

void tratar_segunda_instancia(const AppHandle& app, const std::vector<std::string>& argumentos,
                              const std::string& diretorio);

}  // namespace quadrel
