/*
 * Appends each name to the real path after a slash: /a with b, c gives /a/b/c.
 */
#include "backup/chave_destino.h"

namespace quadrel::backup {

std::string chave_do_destino(const std::string& real, const std::vector<std::string>& nomes) {
    std::string chave = real;
    for (const auto& nome : nomes) chave += "/" + nome;
    return chave;
}

}  // namespace quadrel::backup
