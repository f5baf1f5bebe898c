#include "app/setup.h"

#include "app/argumentos.h"
#include "deeplink/links_recebidos.h"
#include "navigation/resposta_documento.h"
#include "tray/bandeja.h"
#include "update/verificar_atualizacoes.h"
#include "window/mostrar_janela.h"

namespace quadrel {

void executar_setup(const AppHandle& app, TarefaDeFundo tarefa_de_fundo) {
    if (!iniciado_minimizado(app->argumentos())) mostrar_janela(*app);
    // Without a tray icon a hidden window could never be reached again. The
    // desktop's tray service may be slow to say so: the rest of the start
    // does not wait for it.
    std::weak_ptr<Aplicacao> aplicacao = app;
    criar_bandeja(app, [aplicacao](Status criada) {
        auto app = aplicacao.lock();
        if (criada || !app) return;
        app->escrever_erro(std::string("bandeja indisponível: ") + criada.mensagem());
        mostrar_janela(*app);
    });
    registrar_links(app);
    // The launch link's room must be pending before the probe can answer,
    // so that the web application opens on it.
    tratar_argumentos_entregues(app, app->argumentos());
    // The update task checks for a newer version first and then starts the
    // service probe itself.
    (tarefa_de_fundo ? tarefa_de_fundo : iniciar_verificacao_atualizacoes)(app);
}

void tratar_segunda_instancia(const AppHandle& app, const std::vector<std::string>& argumentos,
                              const std::string& /*diretorio*/) {
    // The link is routed first: by the time the window is up, its invite is
    // already pending or already delivered to the page.
    tratar_argumentos_entregues(app, argumentos);
    // A second launch always brings the window up, "--minimized" or not.
    mostrar_janela(*app);
    recuperar_se_fora_da_aplicacao(app);
}

}  // namespace quadrel
