// The body of the page command instalar_atualizacao: install what the
// background check left in Pronta.
#pragma once

#include "app/aplicacao.h"
#include "update/atualizador.h"

namespace quadrel {

inline constexpr std::string_view NENHUMA_ATUALIZACAO_BAIXADA = "Nenhuma atualização baixada.";
inline constexpr std::string_view COPIA_DO_PACOTE = "Este programa é atualizado pelo gerenciador de pacotes.";

// Pronta is empty afterwards whatever happens. Success restarts the program
// (and on the real platform does not return); a failure carries the text the
// page is answered with.
Status instalar_atualizacao_pronta(Aplicacao& app, const OpcoesAtualizador& opcoes = {});

}  // namespace quadrel
