// Closing the main window hides it: the application lives on in the tray so
// the web application keeps receiving messages.
#pragma once

#include "app/aplicacao.h"
#include "platform/platform.h"

namespace quadrel {

inline constexpr const char* AVISO_BANDEJA_TITULO = "O Quadrel continua aberto";
inline constexpr const char* AVISO_BANDEJA_CORPO =
    "Ele fica na bandeja, perto do relógio, para você receber mensagens e avisos. "
    "Para fechar de vez, clique no ícone com o botão direito e escolha Sair.";

// The window-event hook. Returns true when the event's default handling
// must be prevented.
bool tratar_evento_janela(Aplicacao& app, platform::Window& janela, platform::WindowEvent evento);

}  // namespace quadrel
