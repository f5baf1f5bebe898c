// Reading a stream of unknown length into a string without paying for the
// string twice: it is grown (and so zero-filled and faulted in) a step at a
// time and read into in place. A string resized for every read would
// fill the whole room again each time, so it stays longer than what came
// and the caller cuts it once, when it is done with it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>

namespace quadrel {

// ler(destino, espaco) reads at most espaco bytes into destino and returns
// how many, 0 at the end, or a negative number on failure. Bytes go to
// destino from usados on; usados is updated as they come, and destino may
// be longer. False when the stream failed or more than limite bytes came
// (in all, from position 0).
template <typename Ler>
bool ler_ate_o_fim(std::string& destino, std::size_t& usados, std::size_t limite, Ler&& ler) {
    constexpr std::size_t MENOR_PASSO = 64 * 1024;
    // Room reserved ahead is what the sender expects, not what came: it is
    // filled in only a step ahead of the bytes, so a claim of a large size
    // costs address space, not memory.
    constexpr std::size_t MAIOR_PASSO = 8 * 1024 * 1024;
    for (;;) {
        if (usados > limite) return false;
        if (destino.size() <= usados) {
            // Up to the room already reserved, else twice as much; never past
            // the one byte that tells a stream over the limit.
            std::size_t espaco = destino.capacity() - usados;
            if (espaco == 0) espaco = std::max(usados, MENOR_PASSO);
            destino.resize(usados + std::min({espaco, MAIOR_PASSO, limite + 1 - usados}));
        }
        const auto lidos = ler(destino.data() + usados, destino.size() - usados);
        if (lidos <= 0) return lidos == 0;
        usados += static_cast<std::size_t>(lidos);
    }
}

}  // namespace quadrel
