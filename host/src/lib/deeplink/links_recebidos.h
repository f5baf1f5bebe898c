// Where room links enter the host: the launch arguments at start-up, and the
// arguments a second launch hands over. On the Linux desktop a link opened
// while the program runs arrives the second way, since the desktop starts a
// new process that hands over to the running one.
#pragma once

#include <string>
#include <vector>

#include "app/aplicacao.h"

namespace quadrel {

// Setup step: makes the program the handler of the configured schemes (a
// failure is ignored) and routes the link the process was started with.
void preparar_links(const AppHandle& app);

// Routes the link among a second launch's arguments, if they carry one.
void tratar_argumentos_entregues(const AppHandle& app, const std::vector<std::string>& argumentos);

}  // namespace quadrel
