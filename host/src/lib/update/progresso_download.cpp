#include "update/progresso_download.h"

#include "bridge/ganchos_pagina.h"

namespace quadrel {

void ProgressoDownload::ao_receber(std::uint64_t tamanho, std::optional<std::uint64_t> declarado) {
    if (declarado) total_ = *declarado;
    recebidos_ += tamanho;
    // Unknown, or declared as nothing: the page gets no figure at all rather
    // than a made-up one.
    if (total_ == 0) return;
    // Not throttled and not capped: a server that sends more than it declared
    // shows more than 100, and the page decides what to make of it.
    avaliar_na_janela_principal(app_, ganchos::progresso_atualizacao(recebidos_ * 100 / total_));
}

}  // namespace quadrel
