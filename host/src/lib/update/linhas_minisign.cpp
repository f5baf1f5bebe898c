/*
 * Cuts text into lines in one pass without copying: the views returned point into the caller's
 * text, which must outlive them.
 */
#include "update/linhas_minisign.h"

namespace quadrel {

std::vector<std::string_view> linhas_de(std::string_view texto) {
    std::vector<std::string_view> linhas;
    while (!texto.empty()) {
        std::size_t fim = texto.find('\n');
        // Without a further line feed fim is npos, and substr takes the whole rest.
        std::string_view linha = texto.substr(0, fim);
        if (!linha.empty() && linha.back() == '\r') linha.remove_suffix(1);
        linhas.push_back(linha);
        if (fim == std::string_view::npos) break;
        texto.remove_prefix(fim + 1);
    }
    return linhas;
}

}  // namespace quadrel
