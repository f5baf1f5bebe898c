// What every fuzz target shares: stopping the run with the broken property
// named, so that libFuzzer keeps the input that broke it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace quadrel::fuzz {

[[noreturn]] inline void falha(std::string_view porque) {
    std::fprintf(stderr, "property broken: %.*s\n", static_cast<int>(porque.size()), porque.data());
    std::abort();
}

inline void exigir(bool condicao, std::string_view porque) {
    if (!condicao) falha(porque);
}

}  // namespace quadrel::fuzz
