/*
 * Joins product and version with a slash, checking neither.
 */
#include "util/agente_usuario.h"

namespace quadrel {

std::string agente_usuario(std::string_view produto, std::string_view versao) {
    return std::string(produto) + "/" + std::string(versao);
}

}  // namespace quadrel
