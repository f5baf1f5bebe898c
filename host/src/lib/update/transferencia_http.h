// One GET for the update client: the manifest or a package, followed through
// redirects, with hard limits so that neither can hold the task forever.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/result.h"

namespace quadrel {

struct LimitesTransferencia {
    std::chrono::milliseconds conexao{10'000};
    // The whole transfer, from the first connection to the last byte; 0: none.
    std::chrono::milliseconds total{0};
    // A transfer slower than this many bytes a second for the given time is
    // given up; 0 leaves the speed unchecked.
    long bytes_por_segundo_minimo = 0;
    std::chrono::seconds tempo_abaixo_do_minimo{0};
    // The most body bytes accepted; a larger answer is an error, not a prefix.
    std::uint64_t tamanho_maximo = 0;
};

// Called once per piece of the body as it arrives, with the piece's size and
// the Content-Length the server declared (nullopt when missing or not a
// decimal number).
using AoReceberPedaco = std::function<void(std::uint64_t tamanho, std::optional<std::uint64_t> declarado)>;

// Called with each piece of the body once it is kept, in order, so that work
// on the bytes can go along with the download: when baixar gives a body, the
// pieces make up exactly that body; when it fails, what they added up to is
// to be thrown away.
using AoGuardarPedaco = std::function<void(std::span<const std::uint8_t> pedaco)>;

// The body of a 2xx answer, or why there is none. Only http and https are
// used, for the first request and for every redirect; TLS peers are verified.
// agente_usuario is the User-Agent sent (none when empty).
Result<std::vector<std::uint8_t>> baixar(const std::string& url, const LimitesTransferencia& limites,
                                         const AoReceberPedaco& ao_receber = {},
                                         const std::string& agente_usuario = {},
                                         const AoGuardarPedaco& ao_guardar = {});

}  // namespace quadrel
