// Where the main window may go. It shows the boot page and the web
// application; a link the user follows out of them opens in the desktop's
// browser, an address the view cannot show goes to the desktop's handler of
// its scheme, and a room link is handled here, in this copy of the program.
#pragma once

#include <string_view>

#include "app/aplicacao.h"
#include "platform/platform.h"

namespace quadrel {

// The origin the permission table grants besides the service's own: the
// bundled reference service that development builds run against.
inline constexpr std::string_view ORIGEM_DESENVOLVIMENTO = "http://localhost:3001";

enum class DestinoNavegacao {
    Mostrar,    // the view goes there
    AbrirFora,  // the desktop's default handler gets it; the view stays
    LinkSala,   // routed as a room link; the view stays
    Recusar,    // nothing happens
};

DestinoNavegacao decidir_navegacao(const Configuracao& configuracao, const platform::Navigation& navegacao);

// Main thread only. Acts on the decision; true when the view may go on.
bool tratar_navegacao(const AppHandle& app, const platform::Navigation& navegacao);

}  // namespace quadrel
