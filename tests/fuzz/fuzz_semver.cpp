// Semantic versions from the update manifest. Up to three versions, one a
// line: whatever is accepted prints back as it was written (build metadata
// aside) and reads again as the same version, and comparison is a total
// order on what is accepted.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "update/versao_semantica.h"

namespace {

using namespace quadrel;
using fuzz::exigir;

std::string formatar(const VersaoSemantica& v) {
    std::string s = std::to_string(v.maior) + "." + std::to_string(v.menor) + "." + std::to_string(v.correcao);
    for (std::size_t i = 0; i < v.pre_lancamento.size(); ++i) s += (i == 0 ? "-" : ".") + v.pre_lancamento[i];
    return s;
}

bool iguais(const VersaoSemantica& a, const VersaoSemantica& b) {
    return a.maior == b.maior && a.menor == b.menor && a.correcao == b.correcao && a.pre_lancamento == b.pre_lancamento;
}

std::strong_ordering inversa(std::strong_ordering o) { return 0 <=> o; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    std::string_view texto(reinterpret_cast<const char*>(dados), tamanho);
    std::vector<VersaoSemantica> lidas;
    while (lidas.size() < 3) {
        const std::size_t fim = texto.find('\n');
        const std::string_view linha = texto.substr(0, fim);
        if (auto v = ler_versao_semantica(linha)) {
            // What precedes "+" is exactly what printing the version gives.
            exigir(formatar(*v) == linha.substr(0, linha.find('+')), "accepted text does not print back the same");
            auto de_novo = ler_versao_semantica(formatar(*v));
            exigir(de_novo && iguais(*de_novo, *v), "printed version does not read back the same");
            lidas.push_back(std::move(*v));
        }
        if (fim == std::string_view::npos) break;
        texto.remove_prefix(fim + 1);
    }

    for (const auto& a : lidas) {
        exigir(comparar_versoes(a, a) == 0, "a version is not equal to itself");
        for (const auto& b : lidas) {
            const auto ab = comparar_versoes(a, b);
            exigir(ab == inversa(comparar_versoes(b, a)), "comparison is not antisymmetric");
            exigir((ab == 0) == iguais(a, b), "different versions compare equal");
            for (const auto& c : lidas) {
                const auto bc = comparar_versoes(b, c);
                const auto ac = comparar_versoes(a, c);
                if (ab <= 0 && bc <= 0) exigir(ac <= 0, "comparison is not transitive");
                if (ab < 0 && bc <= 0) exigir(ac < 0, "strict order is not transitive");
            }
        }
        // A pre-release comes before the release it leads to.
        if (!a.pre_lancamento.empty()) {
            VersaoSemantica lancamento = a;
            lancamento.pre_lancamento.clear();
            exigir(comparar_versoes(a, lancamento) < 0, "a pre-release does not precede its release");
        }
    }
    return 0;
}
