#include "service/sondagem.h"

#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include "bridge/ganchos_pagina.h"
#include "service/classificacao_sondagem.h"
#include "service/requisicao_sondagem.h"
#include "util/agente_usuario.h"
#include "util/url.h"

namespace quadrel {
namespace {

// A room stored while a successful run was moving the window on.
void entregar_convite_retido(Aplicacao& app) {
    const std::string caminho = app.convite_pendente().tomar();
    if (!caminho.empty()) avaliar_na_janela_principal(app, ganchos::abrir_link(caminho));
}

}  // namespace

void iniciar_sondagem(const AppHandle& app, const OpcoesSondagem& opcoes) {
    try {
        std::thread([app, opcoes] { sondar_servico(app, opcoes); }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: this run is lost, and the boot page still
        // offers its retry.
    }
}

void sondar_servico(const AppHandle& app, const OpcoesSondagem& opcoes) {
    app->retorno_pagina().marcar_cartao(false);
    const Configuracao& configuracao = app->configuracao();
    const std::string& origem = configuracao.origem_servico;
    const DesfechoSondagem desfecho = classificar_sondagem(
        requisitar_sondagem(origem + std::string(CAMINHO_SONDAGEM),
                            {opcoes.limite, opcoes.limite_conexao, MAXIMO_REDIRECIONAMENTOS_SONDAGEM},
                            agente_usuario(configuracao.nome_produto, configuracao.versao)),
        origem);

    // Looked up only now: the window may have gone during the request.
    const auto janela = app->janela_principal();
    if (!janela) return;

    if (desfecho.sucesso) {
        // Taken only on success, so a failed run leaves the room for the next.
        // A room goes first; otherwise the address the window fell back from.
        const std::string convite = app->convite_pendente().tomar();
        const std::string retorno = app->retorno_pagina().tomar();
        const std::string alvo = convite.empty() && !retorno.empty() ? retorno : origem + convite;
        if (!analisar_url(alvo)) return;
        janela->navigate(alvo);
        // A link handled on the main thread after the take above, but before
        // the navigation has begun, still saw the boot page and was stored:
        // no later run would take it. The navigation reaches the main thread
        // before this does, so such a room goes to the page's hook, which
        // waits for the page to load.
        // Held weakly: work waiting in the main loop must not keep the
        // application (which owns that loop's platform) alive.
        app->plataforma().run_on_main([fraco = std::weak_ptr<Aplicacao>(app)] {
            if (auto forte = fraco.lock()) entregar_convite_retido(*forte);
        });
        return;
    }

    std::this_thread::sleep_for(opcoes.espera_falha);
    app->retorno_pagina().marcar_cartao(true);
    janela->evaluate_script(ganchos::mostrar_erro(desfecho.tipo, desfecho.detalhe));
}

}  // namespace quadrel
