#include "navigation/resposta_documento.h"

#include "bridge/ganchos_pagina.h"
#include "service/sondagem.h"
#include "util/url.h"

namespace quadrel {
namespace {

bool da_origem(const Configuracao& configuracao, const UrlAnalisada& url) {
    auto origem = analisar_url(configuracao.origem_servico);
    return origem && mesma_origem(*origem, url);
}

enum class Mostrando { Aplicacao, Cartao, Carregando, Outra };

struct Vista {
    Mostrando mostrando;
    std::string endereco;
};

Vista o_que_mostra(Aplicacao& app, platform::Window& janela) {
    auto atual = janela.current_url();
    std::string endereco = atual ? atual.valor() : std::string();
    auto url = analisar_url(endereco);
    if (!url) return {Mostrando::Outra, endereco};
    const bool web = url->esquema == "http" || url->esquema == "https";
    // The boot page: on a scheme of the window's own, or an address its
    // backend knows; what pages make (about, data, blob) is somebody else's.
    const bool inicial = janela.is_boot_page_address(endereco) ||
                         (!web && url->esquema != "about" && url->esquema != "data" && url->esquema != "blob");
    if (inicial) return {app.retorno_pagina().cartao_exibido() ? Mostrando::Cartao : Mostrando::Carregando, endereco};
    if (web && da_origem(app.configuracao(), *url)) return {Mostrando::Aplicacao, endereco};
    return {Mostrando::Outra, endereco};
}

void voltar_com_sondagem(const AppHandle& app, platform::Window& janela, const std::string& endereco) {
    app->retorno_pagina().guardar(endereco);
    janela.show_boot_page();
    iniciar_sondagem(app);
}

void agir(const AppHandle& app, platform::Window& janela, const Vista& vista) {
    switch (vista.mostrando) {
        case Mostrando::Aplicacao: janela.navigate(vista.endereco); return;
        case Mostrando::Cartao: iniciar_sondagem(app); return;
        case Mostrando::Carregando: return;
        case Mostrando::Outra: voltar_com_sondagem(app, janela, vista.endereco); return;
    }
}

}  // namespace

bool pagina_da_aplicacao(int status) { return status == 401 || status == 403 || status == 404 || status == 410; }

DestinoResposta decidir_resposta_documento(const Configuracao& configuracao, const platform::DocumentAnswer& resposta) {
    auto url = analisar_url(resposta.url);
    // The boot page, and what pages make of data and blob addresses.
    if (!url || (url->esquema != "http" && url->esquema != "https")) return DestinoResposta::Mostrar;
    if (!da_origem(configuracao, *url)) {
        // A page's own way to another origin (a single sign-on, a payment)
        // stays; the application's address answered from elsewhere does not.
        return resposta.window_load ? DestinoResposta::Sondar : DestinoResposta::Mostrar;
    }
    if (resposta.status >= 500 || (resposta.status >= 400 && !pagina_da_aplicacao(resposta.status)))
        return DestinoResposta::CartaoHttp;
    // A file the user asked for is saved as always; the application's own
    // address turned into a file would leave the window with nothing.
    if (resposta.download && resposta.window_load) return DestinoResposta::Sondar;
    return DestinoResposta::Mostrar;
}

bool aceitar_resposta_documento(const AppHandle& app, const platform::DocumentAnswer& resposta) {
    return decidir_resposta_documento(app->configuracao(), resposta) == DestinoResposta::Mostrar;
}

void voltar_da_resposta(const AppHandle& app, const platform::DocumentAnswer& resposta) {
    const DestinoResposta destino = decidir_resposta_documento(app->configuracao(), resposta);
    if (destino == DestinoResposta::Mostrar) return;
    auto janela = app->janela_principal();
    if (!janela) return;
    if (destino == DestinoResposta::Sondar) {
        // The address the window was loading, not the foreign one it ended at.
        voltar_com_sondagem(app, *janela, resposta.started_at);
        return;
    }
    // A server in trouble keeps the address for the way back; a 4xx would
    // only answer the same again, so the way back is the application's start.
    if (resposta.status >= 500) app->retorno_pagina().guardar(resposta.url);
    else (void)app->retorno_pagina().tomar();  // taken only to clear it
    janela->show_boot_page();
    app->retorno_pagina().marcar_cartao(true);
    // Queued by the window until the boot page has loaded.
    janela->evaluate_script(ganchos::mostrar_erro("HTTP", std::to_string(resposta.status)));
}

void recarregar_aplicacao(const AppHandle& app) {
    auto janela = app->janela_principal();
    if (janela) agir(app, *janela, o_que_mostra(*app, *janela));
}

void recuperar_se_fora_da_aplicacao(const AppHandle& app) {
    auto janela = app->janela_principal();
    if (!janela) return;
    const Vista vista = o_que_mostra(*app, *janela);
    if (vista.mostrando != Mostrando::Aplicacao) agir(app, *janela, vista);
}

}  // namespace quadrel
