#include "backup/caminho_relativo.h"

#include "backup/nome_permitido.h"

namespace quadrel::backup {
namespace {

bool separador(char c) { return c == '/' || c == '\\'; }

bool letra_ascii(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

std::optional<std::vector<std::string>> componentes_relativos(const std::string& rel) {
    std::vector<std::string> nomes;
    if (rel.empty()) return std::nullopt;
    // One separator at the start makes a rooted path, two a network or device
    // prefix, and "X:" a drive: none of them stays below the folder.
    if (separador(rel.front())) return std::nullopt;
    if (rel.size() >= 2 && letra_ascii(rel[0]) && rel[1] == ':') return std::nullopt;
    // No file name on this system can hold a NUL; letting one through would
    // cut the path short when it reaches the system.
    if (rel.find('\0') != std::string::npos) return std::nullopt;

    bool primeiro = true;
    std::size_t inicio = 0;
    while (inicio <= rel.size()) {
        std::size_t fim = inicio;
        while (fim < rel.size() && !separador(rel[fim])) ++fim;
        std::string nome = rel.substr(inicio, fim - inicio);
        if (nome == "..") return std::nullopt;
        if (nome == ".") {
            // "./x" is a path relative to the current directory, not a name.
            if (primeiro) return std::nullopt;
        } else if (!nome.empty()) {
            if (!nome_permitido(nome)) return std::nullopt;
            nomes.push_back(std::move(nome));
        }
        primeiro = false;
        inicio = fim + 1;
    }
    // Never empty here (the first component is a plain name), but a "rel"
    // that names no file must not reach the folder itself.
    if (nomes.empty()) return std::nullopt;
    return nomes;
}

}  // namespace quadrel::backup
