#include "window/fila_scripts.h"

#include <utility>

namespace quadrel {

void FilaScripts::pedir(std::string script) {
    if (carregando_) {
        pendentes_.push_back(std::move(script));
        return;
    }
    acoes_.executar(script);
}

void FilaScripts::carga_iniciada() {
    carregando_ = true;
    if (std::exchange(prazo_armado_, false)) acoes_.desarmar_prazo();
}

void FilaScripts::documento_chegou() {
    prazo_armado_ = true;
    acoes_.armar_prazo(PRAZO_DOCUMENTO);
}

void FilaScripts::carga_terminou() {
    // Gone once the document is complete, so that an idle window has no
    // timer of ours left to wake it.
    if (std::exchange(prazo_armado_, false)) acoes_.desarmar_prazo();
    carregando_ = false;
    liberar();
}

void FilaScripts::prazo_esgotado() {
    // A timer already due when it was disarmed counts for nothing.
    if (!std::exchange(prazo_armado_, false) || !carregando_) return;
    carregando_ = false;
    liberar();
}

void FilaScripts::documento_perdido() {
    carga_iniciada();
    pendentes_.clear();
}

void FilaScripts::liberar() {
    std::vector<std::string> pendentes;
    pendentes.swap(pendentes_);
    for (const auto& script : pendentes) acoes_.executar(script);
}

}  // namespace quadrel
