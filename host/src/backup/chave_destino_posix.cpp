/*
 * Joins the folder's realpath and the names with slashes; where realpath fails, the text of root
 * stands in for it unchanged.
 */
#include "backup/chave_destino.h"

#include <cstdlib>
#include <memory>

namespace quadrel::backup {

std::string chave_do_destino(const std::string& root, const std::vector<std::string>& nomes) {
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(root.c_str(), nullptr), &std::free);
    std::string chave = real ? real.get() : root;
    for (const auto& nome : nomes) chave += "/" + nome;
    return chave;
}

}  // namespace quadrel::backup
