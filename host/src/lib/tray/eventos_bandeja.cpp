#include "tray/eventos_bandeja.h"

#include "tray/bandeja.h"
#include "window/mostrar_janela.h"

namespace quadrel {
namespace {

bool registro_presente(platform::Platform& plataforma) {
    auto consulta = plataforma.autostart_enabled();
    return consulta && consulta.valor();
}

void alternar_inicio_com_sistema(platform::Platform& plataforma, platform::Tray* tray) {
    // A failed query counts as absent, so the user's click still tries to
    // turn start at login on. A failed change needs no handling of its own:
    // the mark below is read back from the system and shows it.
    if (registro_presente(plataforma))
        (void)plataforma.disable_autostart();
    else
        (void)plataforma.enable_autostart();
    // The mark shows what is really there afterwards, not what was asked
    // for: a failed change or an entry removed behind our back shows true.
    bool marcado = registro_presente(plataforma);
    // A mark that did not update is corrected by the next click's read-back.
    if (tray) (void)tray->set_checked(std::string(ITEM_INICIAR), marcado);
}

}  // namespace

void tratar_menu_bandeja(Aplicacao& app, platform::Tray* tray, const std::string& item) {
    if (item == ITEM_ABRIR) {
        mostrar_janela(app);
    } else if (item == ITEM_INICIAR) {
        alternar_inicio_com_sistema(app.plataforma(), tray);
    } else if (item == ITEM_SAIR) {
        // Before the exit request: the main window's close during the exit
        // must go ahead instead of being turned into a hide.
        app.SAINDO.store(true);
        app.plataforma().exit(0);
    }
}

void tratar_evento_bandeja(const Aplicacao& app, const platform::TrayEvent& evento) {
    using platform::TrayEvent;
    if (evento.kind == TrayEvent::Kind::Click && evento.button == TrayEvent::Button::Left &&
        evento.state == TrayEvent::State::Released)
        mostrar_janela(app);
}

}  // namespace quadrel
