/*
 * Joins the pieces of large uploads in memory until the call that needs them takes the whole.
 * receber appends a piece that is next in line and sets aside one that came early; tomar hands
 * over the bytes once every piece is joined. pendentes_ is the sum of retidos over all open
 * uploads and is held against one common limit, so every removal must go through largar. Uploads
 * left idle are dropped when the next piece of any upload arrives.
 */
#include "bridge/montagem_envio.h"

#include <algorithm>

#include "util/leitura_ate_o_fim.h"
#include "util/paginas_grandes.h"

namespace quadrel {

// The subtraction reads the entry and so must come before the erase, which also invalidates the
// iterator and every reference into the entry.
void MontagemEnvios::largar(Posicao montagem) {
    pendentes_ -= montagem->second.retidos;
    montagens_.erase(montagem);
}

void MontagemEnvios::largar_ociosas(Relogio::time_point agora) {
    for (auto it = montagens_.begin(); it != montagens_.end();) {
        // The next position is taken first, because largar may erase the current one.
        const auto seguinte = std::next(it);
        if (agora - it->second.tocada > limites_.ocioso) largar(it);
        it = seguinte;
    }
}

MontagemEnvios::Posicao MontagemEnvios::encontrar_ou_abrir(const std::string& origem, const PecaEnvio& peca) {
    auto it = montagens_.find(peca.envio);
    if (it != montagens_.end()) return it;
    it = montagens_.emplace(peca.envio, Montagem{}).first;
    Montagem& nova = it->second;
    nova.origem = origem;
    nova.quantidade = peca.quantidade;
    // Room for what the page expects, within the limit, and one byte more:
    // the read that finds the last piece's end needs room, and growing then
    // would copy the whole. A text whose UTF-8 is longer than expected grows
    // as a string does.
    nova.bytes.reserve(std::min(peca.tamanho_previsto, limites_.bytes) + 1);
    aconselhar_paginas_grandes(nova.bytes.data(), nova.bytes.capacity());
    return it;
}

bool MontagemEnvios::receber(const std::string& origem, const PecaEnvio& peca, const Leitor& ler,
                             Relogio::time_point agora) {
    largar_ociosas(agora);
    const auto it = encontrar_ou_abrir(origem, peca);
    Montagem& montagem = it->second;
    // A piece that disagrees on origin or count, or whose index was already received, drops the
    // whole upload and not just itself. With proxima at 3, index 2 is a repeat, and so is index 5
    // if it is already set aside.
    if (montagem.origem != origem || montagem.quantidade != peca.quantidade || peca.indice < montagem.proxima ||
        montagem.adiantadas.contains(peca.indice)) {
        largar(it);
        return false;
    }
    montagem.tocada = agora;

    // What this upload may still hold before all uploads pass the limit.
    const std::size_t livre = limites_.bytes - pendentes_;
    // A piece in turn is read straight onto the end of the joined bytes, which spares a copy; an
    // early one gets a buffer of its own.
    const bool na_vez = peca.indice == montagem.proxima;
    std::string adiantada;
    std::string& destino = na_vez ? montagem.bytes : adiantada;
    std::size_t usados = na_vez ? montagem.usados : 0;
    const std::size_t inicio = usados;
    // With a limit of 100 and 60 held by all uploads, this piece may add 40. On failure its bytes
    // have not been counted yet, so largar subtracts only those of earlier pieces.
    if (!ler_ate_o_fim(destino, usados, inicio + livre, ler)) {
        largar(it);
        return false;
    }
    const std::size_t lidos = usados - inicio;
    montagem.retidos += lidos;
    pendentes_ += lidos;
    if (!na_vez) {
        // The buffer may be longer than what was read, so it is cut to the used length before it
        // is kept.
        adiantada.resize(usados);
        montagem.adiantadas.emplace(peca.indice, std::move(adiantada));
        return true;
    }
    montagem.usados = usados;
    ++montagem.proxima;
    // Joins the early pieces that now follow on. If 2 and 3 were waiting and 1 arrives, proxima
    // goes from 1 to 4; if only 3 was waiting, it stops at 2. This needs adiantadas ordered by
    // index. The totals stay as they are, since these bytes were counted on arrival.
    for (auto seguinte = montagem.adiantadas.begin();
         seguinte != montagem.adiantadas.end() && seguinte->first == montagem.proxima;
         seguinte = montagem.adiantadas.erase(seguinte)) {
        montagem.bytes.resize(montagem.usados);
        montagem.bytes.append(seguinte->second);
        montagem.usados = montagem.bytes.size();
        ++montagem.proxima;
    }
    return true;
}

std::optional<std::string> MontagemEnvios::tomar(const std::string& origem, const PecasEnvio& pecas) {
    const auto it = montagens_.find(pecas.envio);
    if (it == montagens_.end()) return std::nullopt;
    Montagem& montagem = it->second;
    std::optional<std::string> inteiro;
    // Complete means that every index below quantidade has been joined; pieces still set aside do
    // not count.
    if (montagem.origem == origem && montagem.quantidade == pecas.quantidade &&
        montagem.proxima == montagem.quantidade) {
        montagem.bytes.resize(montagem.usados);
        inteiro = std::move(montagem.bytes);
    }
    // The upload is released whether or not it matched, so it can be taken only once and a call
    // that came too early loses it.
    largar(it);
    return inteiro;
}

}  // namespace quadrel
