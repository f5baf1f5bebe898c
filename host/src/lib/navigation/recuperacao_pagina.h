// The main window never keeps an engine error page or a dead page: it falls
// back to the boot page, which shows the probe's card, and comes back to
// where it was once the service answers.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "app/aplicacao.h"
#include "platform/platform.h"
#include "service/sondagem.h"

namespace quadrel {

// The error type the boot page shows when the page itself keeps ending.
inline constexpr std::string_view ERRO_PAGINA = "PAGINA";

// A service page whose answer has not begun by then counts as a service that
// does not answer, as the probe counts it.
inline constexpr std::chrono::milliseconds LIMITE_RESPOSTA_PAGINA = LIMITE_SONDAGEM;

// Main thread only, for the main window's page.
void tratar_falha_carga(const AppHandle& app, const platform::LoadFailure& falha);
void tratar_fim_da_pagina(const AppHandle& app, const std::string& endereco);

}  // namespace quadrel
