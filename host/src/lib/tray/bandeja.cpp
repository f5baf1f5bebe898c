#include "tray/bandeja.h"

#include <memory>
#include <string>

#include "navigation/resposta_documento.h"
#include "tray/eventos_bandeja.h"

namespace quadrel {
namespace {

using platform::TrayMenuItem;

platform::TraySpec bandeja_pedida(bool inicio_marcado) {
    platform::TraySpec pedido;
    pedido.id = ID_BANDEJA;
    pedido.tooltip = DICA_BANDEJA;
    pedido.menu = {
        {TrayMenuItem::Kind::Plain, std::string(ITEM_ABRIR), std::string(TEXTO_ABRIR), false},
        {TrayMenuItem::Kind::Separator, "", "", false},
        {TrayMenuItem::Kind::Check, std::string(ITEM_INICIAR), std::string(TEXTO_INICIAR), inicio_marcado},
        {TrayMenuItem::Kind::Separator, "", "", false},
        {TrayMenuItem::Kind::Plain, std::string(ITEM_SAIR), std::string(TEXTO_SAIR), false},
    };
    pedido.menu_on_left_click = false;
    pedido.with_icon = true;
    return pedido;
}

}  // namespace

void criar_bandeja(const AppHandle& app, std::function<void(Status)> ao_terminar) {
    platform::Platform& plataforma = app->plataforma();
    // A failed query only means the mark starts off; it is no reason to go
    // without a tray.
    auto consulta = plataforma.autostart_enabled();
    bool inicio_marcado = consulta && consulta.valor();

    // The platform owns the icon and its handlers, and the application owns
    // the platform: the handlers hold both the application and the icon
    // weakly, so none of them keeps itself alive through the others. The
    // icon's reference is filled in once it exists.
    std::weak_ptr<Aplicacao> aplicacao = app;
    auto icone = std::make_shared<std::weak_ptr<platform::Tray>>();
    platform::TrayHandlers handlers;
    handlers.on_menu = [aplicacao, icone](const std::string& item) {
        auto app = aplicacao.lock();
        if (!app) return;
        tratar_menu_bandeja(*app, icone->lock().get(), item);
        // A window left without the application gets it back by the road
        // its reload keys take.
        if (item == ITEM_ABRIR) recuperar_se_fora_da_aplicacao(app);
    };
    handlers.on_event = [aplicacao](const platform::TrayEvent& evento) {
        if (auto app = aplicacao.lock()) tratar_evento_bandeja(*app, evento);
    };

    plataforma.create_tray(bandeja_pedida(inicio_marcado), std::move(handlers),
                           [icone, ao_terminar = std::move(ao_terminar)](Result<std::shared_ptr<platform::Tray>> criado) {
                               if (criado) *icone = criado.valor();
                               if (ao_terminar) ao_terminar(criado ? Status() : Status(Erro{criado.mensagem()}));
                           });
}

}  // namespace quadrel
