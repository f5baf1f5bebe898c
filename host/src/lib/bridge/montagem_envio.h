// A large argument may come up as several pieces, a few in flight at once:
// moving it in pieces keeps the engine's buffers small and warm, where one
// body of tens of MiB is copied through fresh memory several times over. The
// pieces are put back together here, in order, and the call that names
// them takes the whole. A piece that comes in its turn is read straight to
// its place; one that comes early waits beside it.
//
// Pieces of an upload must all come from the origin that started it; an
// upload left unfinished (its page went away, or a piece was refused) is
// dropped once nothing has arrived for it for a while, and all unfinished
// uploads together never hold more than the limit.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "bridge/cabecalho_envio.h"

namespace quadrel {

class MontagemEnvios {
public:
    using Relogio = std::chrono::steady_clock;
    // Reads at most the given room of the piece's bytes: how many it read,
    // 0 at the piece's end, negative when the piece could not be read.
    using Leitor = std::function<long long(char* destino, std::size_t espaco)>;

    struct Limites {
        std::size_t bytes = 512u * 1024 * 1024;
        std::chrono::seconds ocioso{30};
    };

    MontagemEnvios() = default;
    explicit MontagemEnvios(Limites limites) : limites_(limites) {}

    // False when the piece does not fit its upload (another origin, another
    // count, an index seen before), cannot be read, or would pass the limit;
    // the upload is then dropped, so the call that names it fails.
    bool receber(const std::string& origem, const PecaEnvio& peca, const Leitor& ler,
                 Relogio::time_point agora = Relogio::now());

    // The whole argument, when every piece of that upload has come from
    // that origin; the upload is gone afterwards either way.
    std::optional<std::string> tomar(const std::string& origem, const PecasEnvio& pecas);

    // Drops the uploads nothing has arrived for in longer than the idle
    // time; receiving a piece does this too, so only a caller that wants
    // memory back while no piece comes needs it.
    void largar_ociosas(Relogio::time_point agora = Relogio::now());

    std::size_t bytes_pendentes() const { return pendentes_; }
    std::size_t envios_pendentes() const { return montagens_.size(); }

private:
    struct Montagem {
        std::string origem;
        std::uint32_t quantidade = 0;
        std::uint32_t proxima = 0;
        // Sized ahead of what came; usados is what holds the argument.
        std::string bytes;
        std::size_t usados = 0;
        std::map<std::uint32_t, std::string> adiantadas;
        std::size_t retidos = 0;
        Relogio::time_point tocada;
    };
    using Posicao = std::map<std::uint64_t, Montagem>::iterator;

    Posicao encontrar_ou_abrir(const std::string& origem, const PecaEnvio& peca);
    void largar(Posicao montagem);

    Limites limites_;
    std::map<std::uint64_t, Montagem> montagens_;
    std::size_t pendentes_ = 0;
};

}  // namespace quadrel
