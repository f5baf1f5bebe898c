// Entry point: identity, assembly of the shell and the host's hooks, and the
// event loop. The GTK backend is the one compiled in.
#include <gtk/gtk.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/aplicacao.h"
#include "app/contexto.h"
#include "app/setup.h"
#include "bridge/permissoes.h"
#include "bridge/ponte.h"
#include "downloads/tratar_download.h"
#include "navigation/politica_navegacao.h"
#include "navigation/recuperacao_pagina.h"
#include "platform/gtk/gtk_shell.h"
#include "platform/gtk/renderer_choice.h"
#include "update/versao_instalada.h"
#include "window/fechamento.h"

namespace {

constexpr const char* MENSAGEM_FATAL = "erro ao iniciar o Orvalis Quadrel";

int falhar(const std::string& detalhe) {
    std::cerr << MENSAGEM_FATAL << ": " << detalhe << std::endl;
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace quadrel;
    const ContextoGerado& contexto = contexto_gerado();
    // Before any other thread exists: this reads and clears a variable.
    const auto versao_instalada = tomar_versao_instalada();

    auto configuracao = ler_configuracao(contexto.configuracao_json);
    if (!configuracao) return falhar(configuracao.mensagem());
    // The identity comes before any window, so the desktop groups windows
    // and notifications under the application's desktop entry.
    g_set_prgname(configuracao.valor().identificador.c_str());
    g_set_application_name(configuracao.valor().nome_produto.c_str());

    auto permissoes = Permissoes::ler(contexto.permissoes_json);
    if (!permissoes) return falhar(permissoes.mensagem());

    gtk::choose_renderer();
    if (!gtk_init_check(nullptr, nullptr)) return falhar("Display(\"no graphical display could be opened\")");

    auto shell = std::make_shared<gtk::GtkShell>(
        configuracao.valor(), gtk::BootPage{contexto.pagina_inicial_br, contexto.pagina_inicial_br_tamanho});
    auto app = std::make_shared<Aplicacao>(shell, std::move(configuracao).valor(),
                                           std::vector<std::string>(argv, argv + argc));
    conferir_versao_instalada(*app, versao_instalada);
    auto ponte = std::make_shared<Ponte>(app, std::move(permissoes).valor());

    gtk::ShellHooks hooks;
    hooks.setup = [app] { executar_setup(app); };
    hooks.second_launch = [app](const std::vector<std::string>& args, const std::string& cwd) {
        tratar_segunda_instancia(app, args, cwd);
    };
    hooks.window_event = [app](platform::Window& janela, platform::WindowEvent evento) {
        return tratar_evento_janela(*app, janela, evento);
    };
    hooks.page_call = [ponte](platform::PageCall chamada) { ponte->receber(std::move(chamada)); };
    hooks.page_events = [app](const std::string& rotulo) {
        platform::PageEvents eventos;
        if (rotulo != ROTULO_JANELA_PRINCIPAL) return eventos;
        eventos.navigation = [app](const platform::Navigation& navegacao) { return tratar_navegacao(app, navegacao); };
        eventos.load_failed = [app](const platform::LoadFailure& falha) { tratar_falha_carga(app, falha); };
        eventos.page_ended = [app](const std::string& endereco) { tratar_fim_da_pagina(app, endereco); };
        eventos.answer_limit = LIMITE_RESPOSTA_PAGINA;
        return eventos;
    };
    hooks.downloads.destination = [app](const std::string& nome) { return destino_download(app, nome); };
    hooks.downloads.finished = [app](const std::string& caminho) { download_concluido(app, caminho); };
    hooks.downloads.failed = [app](const std::string& caminho) { download_falhou(app, caminho); };
    shell->set_hooks(std::move(hooks));

    return shell->run(argc, argv);
}
