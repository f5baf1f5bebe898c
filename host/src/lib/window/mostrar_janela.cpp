#include "window/mostrar_janela.h"

namespace quadrel {

void mostrar_janela(const Aplicacao& app) {
    auto janela = app.janela_principal();
    if (!janela) return;
    // Never fails, by contract: each step is tried on its own, and a window
    // that did not come forward is still there for the user to pick.
    (void)janela->unminimize();
    (void)janela->show();
    (void)janela->focus();
}

}  // namespace quadrel
