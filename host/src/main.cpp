// Entry point: identity, assembly of the shell and the host's hooks, and the
// event loop. The GTK backend is the one compiled in.
#include <gtk/gtk.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/aplicacao.h"
#include "app/contexto.h"
#include "app/ganchos_casca.h"
#include "bridge/permissoes.h"
#include "bridge/ponte.h"
#include "platform/gtk/dark_appearance.h"
#include "platform/gtk/gtk_shell.h"
#include "platform/gtk/renderer_choice.h"
#include "update/versao_instalada.h"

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
    gtk::prefer_dark_from_the_start();

    auto shell = std::make_shared<gtk::GtkShell>(
        configuracao.valor(), gtk::BootPage{contexto.pagina_inicial_br, contexto.pagina_inicial_br_tamanho});
    auto app = std::make_shared<Aplicacao>(shell, std::move(configuracao).valor(),
                                           std::vector<std::string>(argv, argv + argc));
    conferir_versao_instalada(*app, versao_instalada);
    auto ponte = std::make_shared<Ponte>(app, std::move(permissoes).valor());

    shell->set_hooks(ganchos_do_host(app, ponte));

    return shell->run(argc, argv);
}
