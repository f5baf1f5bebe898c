// libFuzzer target for the relative path rule: whatever "rel" it accepts,
// the target it names is a file below the backup folder.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "backup/caminho_relativo.h"
#include "fuzz_support.h"

namespace {

namespace fs = std::filesystem;
using quadrel::fuzz::falha;

bool separador(char c) { return c == '/' || c == '\\'; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    const std::string rel(reinterpret_cast<const char*>(dados), tamanho);
    const auto nomes = quadrel::backup::componentes_relativos(rel);
    if (!nomes) return 0;

    if (!rel.empty() && separador(rel.front())) falha("accepted a leading separator");
    if (nomes->empty()) falha("accepted a path that names no file");
    const fs::path raiz = "/raiz/backup";
    fs::path alvo = raiz;
    for (const auto& nome : *nomes) {
        if (nome.empty() || nome == "." || nome == "..") falha("accepted a special component");
        for (char c : nome)
            if (separador(c) || c == '\0') falha("a component holds a separator or NUL");
        alvo /= nome;
    }
    // Resolved lexically, the target must still start with the folder.
    const fs::path normal = alvo.lexically_normal();
    auto r = raiz.begin();
    auto n = normal.begin();
    for (; r != raiz.end(); ++r, ++n)
        if (n == normal.end() || *n != *r) falha("the target left the folder");
    return 0;
}
