/*
 * Keeps the latest web address and the times of recent falls, both under one mutex.
 */
#include "navigation/retorno_pagina.h"

#include "util/url.h"

namespace quadrel {

void RetornoPagina::guardar(const std::string& endereco) {
    auto url = analisar_url(endereco);
    if (!url || (url->esquema != "http" && url->esquema != "https")) return;
    std::lock_guard trava(mutex_);
    endereco_ = endereco;
}

std::string RetornoPagina::tomar() {
    std::lock_guard trava(mutex_);
    std::string endereco;
    // Read and cleared under one lock, so two callers cannot take the same address.
    endereco.swap(endereco_);
    return endereco;
}

bool RetornoPagina::registrar_queda(Relogio::time_point agora) {
    std::lock_guard trava(mutex_);
    while (!quedas_.empty() && agora - quedas_.front() > JANELA_QUEDAS) quedas_.pop_front();
    // Counted before the comparison: the fourth fall within 60 seconds yields false.
    quedas_.push_back(agora);
    return quedas_.size() <= MAXIMO_QUEDAS_SEGUIDAS;
}

}  // namespace quadrel
