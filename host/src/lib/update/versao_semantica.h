// Semantic versions (semver 2.0.0): the only thing that decides whether the
// manifest offers something newer than the running program.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quadrel {

struct VersaoSemantica {
    std::uint64_t maior = 0;
    std::uint64_t menor = 0;
    std::uint64_t correcao = 0;
    // Dot-separated identifiers after "-"; empty for a release.
    std::vector<std::string> pre_lancamento;
};

// nullopt for anything that is not exactly MAJOR.MINOR.PATCH[-PRE][+BUILD]:
// no "v" prefix, no leading zeros in numbers, no empty identifiers, no
// number beyond 64 bits in the three core fields.
std::optional<VersaoSemantica> ler_versao_semantica(std::string_view texto);

// Precedence: build metadata was already dropped when reading, and a
// pre-release sorts before the release it leads to.
std::strong_ordering comparar_versoes(const VersaoSemantica& a, const VersaoSemantica& b);

}  // namespace quadrel
