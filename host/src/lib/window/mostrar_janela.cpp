#include "window/mostrar_janela.h"

namespace quadrel {

void mostrar_janela(const Aplicacao& app) {
    auto janela = app.janela_principal();
    if (!janela) return;
    (void)janela->unminimize();
    (void)janela->show();
    (void)janela->focus();
}

}  // namespace quadrel
