/*
 * Connects the shell's events to the host's handlers. Each closure copies the shared pointer it
 * needs, so the objects behind it live as long as the hooks, well after ganchos_do_host has
 * returned. Window-independent hooks are filled in directly, while page_events is a factory that
 * the shell calls with a window's label to get that window's own set.
 */
#include "app/ganchos_casca.h"

#include "app/setup.h"
#include "bridge/pedidos_midia.h"
#include "downloads/tratar_download.h"
#include "navigation/politica_navegacao.h"
#include "navigation/recuperacao_pagina.h"
#include "navigation/resposta_documento.h"
#include "window/fechamento.h"

namespace quadrel {

platform::ShellHooks ganchos_do_host(const std::shared_ptr<Aplicacao>& app, const std::shared_ptr<Ponte>& ponte) {
    platform::ShellHooks hooks;
    hooks.setup = [app] { executar_setup(app); };
    hooks.second_launch = [app](const std::vector<std::string>& args, const std::string& cwd) {
        tratar_segunda_instancia(app, args, cwd);
    };
    // The handler's result goes back to the shell, which thus learns what was decided about the
    // event.
    hooks.window_event = [app](platform::Window& janela, platform::WindowEvent evento) {
        return tratar_evento_janela(*app, janela, evento);
    };
    hooks.page_call = [ponte](platform::PageCall chamada) { ponte->receber(std::move(chamada)); };
    hooks.page_events = [app](const std::string& rotulo) {
        platform::PageEvents eventos;
        // Only the main window gets page handlers; for any other label the set goes back as
        // default-constructed.
        if (rotulo != ROTULO_JANELA_PRINCIPAL) return eventos;
        eventos.navigation = [app](const platform::Navigation& navegacao) { return tratar_navegacao(app, navegacao); };
        eventos.load_failed = [app](const platform::LoadFailure& falha) { tratar_falha_carga(app, falha); };
        eventos.page_ended = [app](const std::string& endereco) { tratar_fim_da_pagina(app, endereco); };
        // Handed over as data beside the callbacks, so the limit on an answer is the shell's to
        // apply.
        eventos.answer_limit = LIMITE_RESPOSTA_PAGINA;
        eventos.document_answer = [app](const platform::DocumentAnswer& resposta) {
            return aceitar_resposta_documento(app, resposta);
        };
        eventos.document_refused = [app](const platform::DocumentAnswer& resposta) {
            voltar_da_resposta(app, resposta);
        };
        eventos.reload_requested = [app] { recarregar_aplicacao(app); };
        // The answers hold for the run: one set of them per window, made with it.
        auto pedidos = std::make_shared<PedidosMidia>(PermissoesMidia(app->configuracao().origens_aplicacao()),
                                                      [app, rotulo] { return app->plataforma().find_window(rotulo); });
        // Shared and not owned outright, because a std::function must be copyable: copies of this
        // hook use the same PedidosMidia, and so the same remembered answers. responder is moved
        // on, passing the duty to reply to receber.
        eventos.media_requested = [pedidos](const platform::MediaRequest& pedido, platform::MediaAnswer responder) {
            pedidos->receber(pedido, std::move(responder));
        };
        return eventos;
    };
    // Downloads are hooked once for the whole shell, not per window, so they carry no label.
    hooks.downloads.destination = [app](const std::string& nome) { return destino_download(app, nome); };
    hooks.downloads.finished = [app](const std::string& caminho) { download_concluido(app, caminho); };
    hooks.downloads.failed = [app](const std::string& caminho) { download_falhou(app, caminho); };
    return hooks;
}

}  // namespace quadrel
