// The one long-lived update task. Start-up phase: check once; a newer version
// is shown on the boot page, downloaded with progress, installed, and the
// program restarts; otherwise the reachability probe takes over. Background
// phase: every interval, while no update waits in Pronta, check, download
// silently, keep the package in Pronta and tell the web application.
#pragma once

#include <chrono>
#include <functional>

#include "app/aplicacao.h"
#include "update/atualizador.h"

namespace quadrel {

inline constexpr std::chrono::seconds INTERVALO_ATUALIZACAO{10800};

struct DependenciasVerificacao {
    // Starts one probe run and returns without waiting for it.
    std::function<void()> iniciar_sondagem;
    // Blocks for one interval. False ends the task, which the shipped wait
    // never answers; tests use it to run a known number of passes.
    std::function<bool(std::chrono::milliseconds)> esperar;
    OpcoesAtualizador opcoes;
};

// The shipped parts: the real probe, a plain sleep, the running executable.
DependenciasVerificacao dependencias_verificacao(const AppHandle& app);

// Runs on the calling thread and returns only when an installation at
// start-up restarted the program (on the real platform the process is gone
// by then) or when dependencias.esperar says to stop. When the executable's
// folder is not writable (an install of the package manager) it makes no
// check at all: it starts the probe and returns.
void verificar_atualizacoes(const AppHandle& app, std::chrono::milliseconds intervalo,
                            const DependenciasVerificacao& dependencias);
void verificar_atualizacoes(const AppHandle& app, std::chrono::milliseconds intervalo);

// Starts the task on a detached thread with INTERVALO_ATUALIZACAO.
void iniciar_verificacao_atualizacoes(const AppHandle& app);

}  // namespace quadrel
