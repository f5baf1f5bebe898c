#include "window/fechamento.h"

namespace quadrel {

bool tratar_evento_janela(Aplicacao& app, platform::Window& janela, platform::WindowEvent evento) {
    if (evento != platform::WindowEvent::CloseRequested || app.SAINDO.load() ||
        janela.label() != ROTULO_JANELA_PRINCIPAL)
        return false;

    // The close is refused either way: a window that failed to hide stays in
    // sight, and the user can close it again.
    (void)janela.hide();
    if (app.AVISO_BANDEJA_MOSTRADO.exchange(true)) return true;
    // Tried once per run: a failure leaves the flag set on purpose, so a
    // broken notification service is not asked again on every close. Its
    // answer is nobody's business, and the close never waits for it.
    app.plataforma().show_notification(AVISO_BANDEJA_TITULO, AVISO_BANDEJA_CORPO, {});
    return true;
}

}  // namespace quadrel
