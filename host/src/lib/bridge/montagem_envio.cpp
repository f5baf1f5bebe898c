#include "bridge/montagem_envio.h"

#include <algorithm>

#include "util/paginas_grandes.h"

namespace quadrel {

void MontagemEnvios::largar(std::map<std::uint64_t, Montagem>::iterator montagem) {
    pendentes_ -= montagem->second.retidos;
    montagens_.erase(montagem);
}

void MontagemEnvios::largar_ociosas(Relogio::time_point agora) {
    for (auto it = montagens_.begin(); it != montagens_.end();) {
        const auto seguinte = std::next(it);
        if (agora - it->second.tocada > limites_.ocioso) largar(it);
        it = seguinte;
    }
}

bool MontagemEnvios::receber(const std::string& origem, const PecaEnvio& peca, std::string bytes,
                             Relogio::time_point agora) {
    largar_ociosas(agora);
    auto it = montagens_.find(peca.envio);
    if (it == montagens_.end()) {
        it = montagens_.emplace(peca.envio, Montagem{}).first;
        Montagem& nova = it->second;
        nova.origem = origem;
        nova.quantidade = peca.quantidade;
        // Room for what the page expects, within the limit; a text whose
        // UTF-8 is longer than expected grows as a string does.
        const std::size_t previsto = std::min(peca.tamanho_previsto, limites_.bytes);
        nova.bytes.reserve(previsto);
        aconselhar_paginas_grandes(nova.bytes.data(), nova.bytes.capacity());
    }
    Montagem& montagem = it->second;
    const bool cabe = montagem.origem == origem && montagem.quantidade == peca.quantidade &&
                      peca.indice >= montagem.proxima && !montagem.adiantadas.contains(peca.indice) &&
                      bytes.size() <= limites_.bytes - pendentes_;
    if (!cabe) {
        largar(it);
        return false;
    }
    montagem.tocada = agora;
    montagem.retidos += bytes.size();
    pendentes_ += bytes.size();
    if (peca.indice != montagem.proxima) {
        montagem.adiantadas.emplace(peca.indice, std::move(bytes));
        return true;
    }
    montagem.bytes.append(bytes);
    ++montagem.proxima;
    for (auto seguinte = montagem.adiantadas.begin();
         seguinte != montagem.adiantadas.end() && seguinte->first == montagem.proxima;
         seguinte = montagem.adiantadas.erase(seguinte)) {
        montagem.bytes.append(seguinte->second);
        ++montagem.proxima;
    }
    return true;
}

std::optional<std::string> MontagemEnvios::tomar(const std::string& origem, const PecasEnvio& pecas) {
    const auto it = montagens_.find(pecas.envio);
    if (it == montagens_.end()) return std::nullopt;
    Montagem& montagem = it->second;
    std::optional<std::string> inteiro;
    if (montagem.origem == origem && montagem.quantidade == pecas.quantidade &&
        montagem.proxima == montagem.quantidade) {
        inteiro = std::move(montagem.bytes);
    }
    largar(it);
    return inteiro;
}

}  // namespace quadrel
