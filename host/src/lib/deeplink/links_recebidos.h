// Where room links enter the host: the launch arguments at start-up, and the
// arguments a second launch hands over. On the Linux desktop a link opened
// while the program runs arrives the second way, since the desktop starts a
// new process that hands over to the running one.
#pragma once

#include <string>
#include <vector>

#include "app/aplicacao.h"

namespace quadrel {

// Setup step: makes the program the handler of the configured schemes. Ends
// at once; a failure is said on the diagnostic channel and stops nothing.
void registrar_links(const AppHandle& app);

// Routes the link among the arguments, if they carry one: the process's own
// at start-up, or those a second launch hands over.
void tratar_argumentos_entregues(const AppHandle& app, const std::vector<std::string>& argumentos);

}  // namespace quadrel
