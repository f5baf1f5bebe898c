#include "update/verificar_atualizacoes.h"

#include <system_error>
#include <thread>

#include "bridge/ganchos_pagina.h"
#include "service/sondagem.h"
#include "update/instalacao.h"
#include "update/progresso_download.h"
#include "update/versao_instalada.h"
#include "util/copia_do_pacote.h"
#include "util/pasta_gravavel.h"
#include "util/prioridade_linha.h"

namespace quadrel {
namespace {

// The offer of a check, unless it is the version that this run's start was
// installed as and did not become: that package would only install again.
std::optional<DescritorAtualizacao> oferta(const Aplicacao& app, const Atualizador& atualizador) {
    auto verificacao = atualizador.verificar();
    if (!verificacao || !verificacao.valor()) return std::nullopt;
    if (versao_retida(app, verificacao.valor()->versao)) return std::nullopt;
    return std::move(verificacao).valor();
}

// True when the program was replaced and restarted: nothing more to do.
bool fase_inicial(const AppHandle& app, const DependenciasVerificacao& dependencias) {
    // The user waits for this download: its own, shorter limits.
    OpcoesAtualizador opcoes = dependencias.opcoes;
    opcoes.pacote = opcoes.pacote_na_partida;
    auto atualizador = Atualizador::criar(app->configuracao(), std::move(opcoes));
    if (atualizador) {
        if (auto encontrada = oferta(*app, atualizador.valor())) {
            const DescritorAtualizacao& descritor = *encontrada;
            avaliar_na_janela_principal(*app, ganchos::mostrar_atualizacao(descritor.versao));
            ProgressoDownload progresso(*app);
            Status instalada = atualizador.valor().baixar_e_instalar(
                app->plataforma(), descritor,
                [&progresso](std::uint64_t n, std::optional<std::uint64_t> declarado) {
                    progresso.ao_receber(n, declarado);
                });
            if (instalada) return true;
            // The reason stays here: the boot page only returns to checking,
            // and the probe decides what the user sees next.
            avaliar_na_janela_principal(*app, std::string(ganchos::PROGRESSO_FALHOU));
        }
    }
    dependencias.iniciar_sondagem();
    return false;
}

void passe_em_segundo_plano(const AppHandle& app, const DependenciasVerificacao& dependencias) {
    // An update already waits for the user: not even a check until it is taken.
    if (app->pronta().ocupada()) return;
    auto atualizador = Atualizador::criar(app->configuracao(), dependencias.opcoes);
    if (!atualizador) return;
    auto encontrada = oferta(*app, atualizador.valor());
    if (!encontrada) return;
    DescritorAtualizacao descritor = std::move(*encontrada);
    auto pacote = atualizador.valor().baixar(descritor);
    if (!pacote) return;
    const std::string versao = descritor.versao;
    app->pronta().substituir({std::move(descritor), std::move(pacote).valor()});
    avaliar_na_janela_principal(*app, ganchos::atualizacao_pronta(versao));
}

// Only a per-user install updates itself. A program the package manager (or
// an administrator's installation for every user of a Windows machine) put
// into a folder the user cannot write is updated the way it came: checking or
// downloading here would only end in an installation that fails, or in an
// installer asking for rights the user may not have. The package's copy is
// left to the package manager even when its folder is writable (root).
bool atualiza_a_si_mesmo(const DependenciasVerificacao& dependencias) {
    auto caminho = executavel_instalado(dependencias.opcoes);
    if (!caminho) return false;
    if (copia_do_gestor_de_pacotes(caminho.valor())) return false;
    return pasta_gravavel(pasta_de(caminho.valor()));
}

}  // namespace

DependenciasVerificacao dependencias_verificacao(const AppHandle& app) {
    return {
        .iniciar_sondagem = [app] { iniciar_sondagem(app); },
        .esperar =
            [](std::chrono::milliseconds intervalo) {
                std::this_thread::sleep_for(intervalo);
                return true;
            },
        .opcoes = {},
    };
}

void verificar_atualizacoes(const AppHandle& app, std::chrono::milliseconds intervalo,
                            const DependenciasVerificacao& dependencias) {
    apagar_instaladores_deixados(dependencias.opcoes);
    if (!atualiza_a_si_mesmo(dependencias)) {
        dependencias.iniciar_sondagem();
        return;
    }
    if (fase_inicial(app, dependencias)) return;
    while (dependencias.esperar(intervalo)) passe_em_segundo_plano(app, dependencias);
}

void verificar_atualizacoes(const AppHandle& app, std::chrono::milliseconds intervalo) {
    verificar_atualizacoes(app, intervalo, dependencias_verificacao(app));
}

void iniciar_verificacao_atualizacoes(const AppHandle& app) {
    try {
        std::thread([app] {
            // Below the engine's start, which the first paint waits for; the
            // probe it starts inherits that on Linux, and still answers long
            // before the engine is ready to navigate.
            baixar_prioridade_desta_linha();
            verificar_atualizacoes(app, INTERVALO_ATUALIZACAO);
        }).detach();
    } catch (const std::system_error&) {
        // Without a thread there is no update check this run, and nothing
        // starts the probe either; the boot page's retry still does.
    }
}

}  // namespace quadrel
