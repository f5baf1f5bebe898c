// The program's start, the same on every system: the installed version's
// mark taken, the configuration and the permission tables read, the
// identity given, the shell made, the host assembled around it (managed
// state, the command bridge, the hooks) and the event loop run. Each
// system's entry point only gives its Startup.
#pragma once

#include "app/contexto.h"
#include "platform/shell.h"

namespace quadrel {

inline constexpr const char* MENSAGEM_FATAL = "erro ao iniciar o Orvalis Quadrel";

// Before any other thread exists. Returns the process's exit code.
int iniciar_programa(platform::Startup& sistema, const ContextoGerado& contexto);

}  // namespace quadrel
