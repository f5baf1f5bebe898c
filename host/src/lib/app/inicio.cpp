/*
 * Runs the start-up steps in a fixed order, each needing the results of earlier ones, and ends in
 * the event loop. A step that fails returns exit code 1 before the loop begins.
 */
#include "app/inicio.h"

#include <memory>
#include <string>
#include <utility>

#include "app/aplicacao.h"
#include "app/ganchos_casca.h"
#include "bridge/permissoes.h"
#include "bridge/ponte.h"
#include "update/versao_instalada.h"

namespace quadrel {
namespace {

int falhar(platform::Startup& sistema, const std::string& detalhe) {
    sistema.report_fatal(std::string(MENSAGEM_FATAL) + ": " + detalhe);
    return 1;
}

}  // namespace

int iniciar_programa(platform::Startup& sistema, const ContextoGerado& contexto) {
    // Before any other thread exists: this reads and clears a variable.
    const auto versao_instalada = tomar_versao_instalada();

    auto configuracao = ler_configuracao(contexto.configuracao_json);
    if (!configuracao) return falhar(sistema, configuracao.mensagem());
    // The identity is handed over before make_shell, so the shell is made with it already in
    // place.
    sistema.take_identity(configuracao.valor());

    auto permissoes = Permissoes::ler(contexto.permissoes_json);
    if (!permissoes) return falhar(sistema, permissoes.mensagem());

    platform::ShellMade feita = sistema.make_shell(configuracao.valor(), contexto);
    // An empty failure text ends the program with code 1 and no fatal report.
    if (!feita.shell) return feita.failure.empty() ? 1 : falhar(sistema, feita.failure);

    // The configuration is moved out only here, since make_shell above still reads it.
    auto app = std::make_shared<Aplicacao>(feita.shell, std::move(configuracao).valor(), sistema.arguments());
    conferir_versao_instalada(*app, versao_instalada);
    auto ponte = std::make_shared<Ponte>(app, std::move(permissoes).valor());
    // Set before run, which holds this thread until the program ends and gives its exit code.
    feita.shell->set_hooks(ganchos_do_host(app, ponte));
    return feita.shell->run();
}

}  // namespace quadrel
