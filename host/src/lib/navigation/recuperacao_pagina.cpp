#include "navigation/recuperacao_pagina.h"

#include "bridge/ganchos_pagina.h"
#include "service/sondagem.h"

namespace quadrel {
namespace {

// tipo_se_seguidas: the card shown at once when the falls come too fast
// for another automatic attempt.
void voltar_a_pagina_inicial(const AppHandle& app, const std::string& endereco, std::string_view tipo_se_seguidas) {
    auto janela = app->janela_principal();
    if (!janela) return;
    app->retorno_pagina().guardar(endereco);
    const bool tentar_de_novo = app->retorno_pagina().registrar_queda();
    janela->show_boot_page();
    // The boot page's card and its retry do the rest: the probe tells why the
    // service cannot be reached, or, when it answers, takes the address back.
    if (tentar_de_novo) iniciar_sondagem(app);
    else {
        app->retorno_pagina().marcar_cartao(true);
        janela->evaluate_script(ganchos::mostrar_erro(tipo_se_seguidas, ""));
    }
}

}  // namespace

void tratar_falha_carga(const AppHandle& app, const platform::LoadFailure& falha) {
    voltar_a_pagina_inicial(app, falha.url, falha.timed_out ? "TIMEOUT" : "OFFLINE");
}

void tratar_fim_da_pagina(const AppHandle& app, const std::string& endereco) {
    voltar_a_pagina_inicial(app, endereco, ERRO_PAGINA);
}

}  // namespace quadrel
