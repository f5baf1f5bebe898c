// Where the main window may go. It shows the boot page and the web
// application; a web or mail link the user clicks in the application's own
// top-level document opens in the desktop's browser or mail client, a room
// link clicked there is handled here, in this copy of the program, and
// nothing else leaves: no other scheme, nothing a frame or a script without
// the user's click asks for.
#pragma once

#include "app/aplicacao.h"
#include "platform/platform.h"

namespace quadrel {

enum class DestinoNavegacao {
    Mostrar,    // the view goes there
    AbrirFora,  // the desktop's default handler gets it (endereco_para_fora); the view stays
    LinkSala,   // routed as a room link; the view stays
    Recusar,    // nothing happens
};

DestinoNavegacao decidir_navegacao(const Configuracao& configuracao, const platform::Navigation& navegacao);

// Main thread only. Acts on the decision; true when the view may go on.
bool tratar_navegacao(const AppHandle& app, const platform::Navigation& navegacao);

}  // namespace quadrel
