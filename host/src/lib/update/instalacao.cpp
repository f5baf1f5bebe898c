/*
 * Prefers a non-empty path from the options and asks the system for the running executable only
 * without one.
 */
#include "update/instalacao.h"

namespace quadrel {

Result<std::string> executavel_instalado(const OpcoesAtualizador& opcoes) {
    if (!opcoes.caminho_executavel.empty()) return opcoes.caminho_executavel;
    return caminho_do_executavel_em_uso();
}

}  // namespace quadrel
