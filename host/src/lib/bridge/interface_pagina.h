// What the page's interface object says about the program that shows it:
// its version and system, written into the interface's script, and the
// product token the web view adds to its User-Agent.
#pragma once

#include <string>
#include <string_view>

namespace quadrel {

struct IdentidadePagina {
    std::string produto;     // "Quadrel"
    std::string versao;      // "0.1.12"
    std::string plataforma;  // "linux" or "windows"
};

// The interface script with "@QUADREL_VERSION@" and "@QUADREL_PLATFORM@"
// (each with its double quotes) replaced by script literals of the
// identity's texts.
std::string interface_com_identidade(std::string_view fonte, const IdentidadePagina& identidade);

// The engine's own User-Agent with the product token at its end:
// "<engine's> Quadrel/0.1.12". Sites that sniff the engine still find it.
std::string agente_usuario_da_pagina(std::string_view do_motor, const IdentidadePagina& identidade);

}  // namespace quadrel
