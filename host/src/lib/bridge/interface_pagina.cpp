/*
 * Writes the program's identity into the page's interface script and appends its product token to
 * the engine's User-Agent, working on copies of the given texts.
 */
#include "bridge/interface_pagina.h"

#include "bridge/ganchos_pagina.h"
#include "util/agente_usuario.h"

namespace quadrel {
namespace {

// The search resumes after the inserted value, so a value that contains the mark is not replaced
// again and the loop ends.
void substituir(std::string& texto, std::string_view marca, const std::string& valor) {
    for (auto at = texto.find(marca); at != std::string::npos; at = texto.find(marca, at + valor.size()))
        texto.replace(at, marca.size(), valor);
}

}  // namespace

std::string interface_com_identidade(std::string_view fonte, const IdentidadePagina& identidade) {
    std::string texto(fonte);
    substituir(texto, "\"@QUADREL_VERSION@\"", texto_para_script(identidade.versao));
    substituir(texto, "\"@QUADREL_PLATFORM@\"", texto_para_script(identidade.plataforma));
    return texto;
}

std::string agente_usuario_da_pagina(std::string_view do_motor, const IdentidadePagina& identidade) {
    std::string agente(do_motor);
    // An empty engine text gives the token alone, with no leading space.
    if (!agente.empty()) agente.push_back(' ');
    return agente + agente_usuario(identidade.produto, identidade.versao);
}

}  // namespace quadrel
