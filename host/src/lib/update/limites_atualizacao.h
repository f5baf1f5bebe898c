// How long and how large the update client's transfers may get.
#pragma once

#include <cstdint>

#include "update/transferencia_http.h"

namespace quadrel {

// No package is read past this, whether the server declares a length or
// not; one that declares more is refused before any of its body is read.
// A release executable or installer is tens of megabytes; the whole package
// is held in memory until it is installed.
inline constexpr std::uint64_t TAMANHO_MAXIMO_PACOTE = 256ull * 1024 * 1024;

// The boot page waits for the start-up check before the probe runs, so the
// check must end soon whatever the server does: a manifest is a few hundred
// bytes, twenty seconds in all is generous.
inline const LimitesTransferencia LIMITES_MANIFESTO{
    .conexao = std::chrono::seconds(10),
    .total = std::chrono::seconds(20),
    .tamanho_maximo = 1024 * 1024,
};

// The start-up download keeps the user on the boot page: with the check it
// ends within about a minute whatever the server does. A package too slow
// for that is left to the background pass, which has the longer limits
// below; the probe takes the user on to the service meanwhile.
inline const LimitesTransferencia LIMITES_PACOTE_NA_PARTIDA{
    .conexao = std::chrono::seconds(10),
    .total = std::chrono::seconds(40),
    .bytes_por_segundo_minimo = 1024,
    .tempo_abaixo_do_minimo = std::chrono::seconds(15),
    .tamanho_maximo = TAMANHO_MAXIMO_PACOTE,
};

// In the background nobody waits: a package may take minutes on a slow
// line, so a stalled one is caught by its speed, and the overall limit only
// ends a trickle that never stalls.
inline const LimitesTransferencia LIMITES_PACOTE{
    .conexao = std::chrono::seconds(10),
    .total = std::chrono::minutes(15),
    .bytes_por_segundo_minimo = 1024,
    .tempo_abaixo_do_minimo = std::chrono::seconds(30),
    .tamanho_maximo = TAMANHO_MAXIMO_PACOTE,
};

}  // namespace quadrel
