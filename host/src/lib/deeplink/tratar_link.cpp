#include "deeplink/tratar_link.h"

#include "bridge/ganchos_pagina.h"
#include "deeplink/caminho_sala.h"
#include "util/url.h"
#include "window/mostrar_janela.h"

namespace quadrel {
namespace {

// Whether the main window's page is the web application itself, the only
// page that defines the hook. Compared as parsed origins so that a host
// that merely begins like the service's (localhost:3001.evil.example) or a
// longer port (localhost:30011) is not taken for it.
bool na_origem_do_servico(const Aplicacao& app, platform::Window& janela) {
    auto endereco = janela.current_url();
    if (!endereco) return false;
    auto atual = analisar_url(endereco.valor());
    auto servico = analisar_url(app.configuracao().origem_servico);
    return atual && servico && mesma_origem(*atual, *servico);
}

}  // namespace

void tratar_link(const AppHandle& app, std::string_view texto) {
    auto caminho = caminho_sala(texto);
    if (!caminho) return;

    mostrar_janela(*app);
    if (auto janela = app->janela_principal(); janela && na_origem_do_servico(*app, *janela)) {
        // Looks the window up again: it may have gone while its address was
        // read, and then the link is dropped.
        avaliar_na_janela_principal(*app, ganchos::abrir_link(*caminho));
        return;
    }
    app->convite_pendente().guardar(std::move(*caminho));
}

}  // namespace quadrel
