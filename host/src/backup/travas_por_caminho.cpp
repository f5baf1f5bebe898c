/*
 * Gives each path a mutex of its own, kept in a map entry that exists only while someone holds or
 * waits for it.
 */
#include "backup/travas_por_caminho.h"

namespace quadrel::backup {

TravasPorCaminho::Guarda TravasPorCaminho::travar(const std::string& caminho) {
    Elemento* elemento = nullptr;
    {
        std::lock_guard mapa(mapa_mutex_);
        elemento = &*mapa_.try_emplace(caminho, nullptr).first;
        if (!elemento->second) elemento->second = std::make_unique<Entrada>();
        // Counted before waiting, so the entry outlives every waiter.
        ++elemento->second->usuarios;
    }
    // Waited for outside mapa_mutex_: a waiter keeping the map locked would stop the current
    // holder's soltar from finishing.
    elemento->second->mutex.lock();
    return Guarda(*this, *elemento);
}

void TravasPorCaminho::soltar(Elemento& elemento) {
    // Unlocked while still counted, so no other thread can erase the entry during the unlock.
    elemento.second->mutex.unlock();
    std::lock_guard mapa(mapa_mutex_);
    if (--elemento.second->usuarios == 0) mapa_.erase(mapa_.find(elemento.first));
}

std::size_t TravasPorCaminho::entradas() const {
    std::lock_guard mapa(mapa_mutex_);
    return mapa_.size();
}

TravasPorCaminho& travas_de_escrita() {
    static TravasPorCaminho travas;
    return travas;
}

}  // namespace quadrel::backup
