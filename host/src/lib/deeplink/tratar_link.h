// Routing a room link: straight into the web application when the main
// window already shows it, otherwise kept as the pending invite that the
// next successful probe navigates to.
#pragma once

#include <string_view>

#include "app/aplicacao.h"

namespace quadrel {

// Main thread only. Never fails; an invalid link has no effect at all, not
// even bringing the window up.
void tratar_link(const AppHandle& app, std::string_view texto);

}  // namespace quadrel
