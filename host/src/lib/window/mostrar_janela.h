#pragma once

#include "app/aplicacao.h"

namespace quadrel {

// Brings the main window up: unminimize, show, focus. Each step is tried even
// when an earlier one failed; without a main window it does nothing.
void mostrar_janela(const Aplicacao& app);

}  // namespace quadrel
