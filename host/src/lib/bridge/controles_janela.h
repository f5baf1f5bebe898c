// The window controls a page may call on its own window (the frameless
// title bar's buttons and drag region).
#pragma once

#include <string_view>

#include "app/aplicacao.h"
#include "platform/platform.h"

namespace quadrel {

inline constexpr std::string_view PREFIXO_CONTROLE_JANELA = "window.";

// Answers the call when it names a window control; false otherwise.
bool executar_controle_janela(const Aplicacao& app, platform::PageCall& chamada);

}  // namespace quadrel
