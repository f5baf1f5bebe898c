// The service reachability probe: one GET of the service's health address,
// then either the main window moves on to the service or the boot page is
// told why it cannot.
#pragma once

#include <chrono>
#include <string_view>

#include "app/aplicacao.h"

namespace quadrel {

inline constexpr std::string_view CAMINHO_SONDAGEM = "/api/version";
// From the start of the request to the end of the response head.
inline constexpr std::chrono::milliseconds LIMITE_SONDAGEM{10'000};
// Longer than the whole-request limit, so in practice that one expires first.
inline constexpr std::chrono::milliseconds LIMITE_CONEXAO_SONDAGEM{30'000};
// Keeps the boot page's loading state on screen a moment before an error.
inline constexpr std::chrono::milliseconds ESPERA_FALHA_SONDAGEM{600};
inline constexpr long MAXIMO_REDIRECIONAMENTOS_SONDAGEM = 5;

struct OpcoesSondagem {
    std::chrono::milliseconds limite = LIMITE_SONDAGEM;
    std::chrono::milliseconds limite_conexao = LIMITE_CONEXAO_SONDAGEM;
    std::chrono::milliseconds espera_falha = ESPERA_FALHA_SONDAGEM;
};

// Starts one run on a thread of its own and returns at once; the thread is
// not kept, and runs already in progress are left alone.
void iniciar_sondagem(const AppHandle& app, const OpcoesSondagem& opcoes = {});

// One run on the calling thread, which it blocks for the request and, after a
// failure, for the wait before the report. Reports only through the main window.
void sondar_servico(const AppHandle& app, const OpcoesSondagem& opcoes = {});

}  // namespace quadrel
