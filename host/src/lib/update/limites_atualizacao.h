// How long and how large the update client's transfers may get.
#pragma once

#include "update/transferencia_http.h"

namespace quadrel {

// The boot page waits for the start-up check before the probe runs, so the
// check must end soon whatever the server does: a manifest is a few hundred
// bytes, twenty seconds in all is generous.
inline const LimitesTransferencia LIMITES_MANIFESTO{
    .conexao = std::chrono::seconds(10),
    .total = std::chrono::seconds(20),
    .tamanho_maximo = 1024 * 1024,
};

// A package may take minutes on a slow line, so a stalled one is caught by
// its speed; the overall limit only ends a trickle that never stalls.
inline const LimitesTransferencia LIMITES_PACOTE{
    .conexao = std::chrono::seconds(10),
    .total = std::chrono::minutes(15),
    .bytes_por_segundo_minimo = 1024,
    .tempo_abaixo_do_minimo = std::chrono::seconds(30),
    .tamanho_maximo = 512ull * 1024 * 1024,
};

}  // namespace quadrel
