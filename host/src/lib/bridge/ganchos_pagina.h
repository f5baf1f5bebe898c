// The host's calls into the page: one-line scripts that test for a hook on
// the page's global object and call it. Fire-and-forget: nothing is queued
// for a page that is not ready and nothing is repeated.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/aplicacao.h"

namespace quadrel {

// A double-quoted script string literal that evaluates back to texto.
std::string texto_para_script(std::string_view texto);

// Evaluates the script in the main window's page, if there is a main window.
void avaliar_na_janela_principal(const Aplicacao& app, const std::string& script);

namespace ganchos {

// TIPO and DETALHE go between apostrophes unescaped: the host only ever
// passes its own error words and decimal digits.
std::string mostrar_erro(std::string_view tipo, std::string_view detalhe);
std::string mostrar_atualizacao(std::string_view versao);
std::string progresso_atualizacao(std::uint64_t percentual);
inline constexpr std::string_view PROGRESSO_FALHOU =
    "window.progressoAtualizacao && window.progressoAtualizacao(-1)";
std::string atualizacao_pronta(std::string_view versao);
std::string abrir_link(std::string_view caminho);

}  // namespace ganchos
}  // namespace quadrel
