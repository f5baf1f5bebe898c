// What the tray's menu items and icon clicks do. Both run on the main thread,
// called by the platform.
#pragma once

#include <string>

#include "app/aplicacao.h"
#include "platform/platform.h"

namespace quadrel {

// tray is the icon whose "iniciar" mark shows the start-at-login state;
// nullptr when it is already gone.
void tratar_menu_bandeja(Aplicacao& app, platform::Tray* tray, const std::string& item);

void tratar_evento_bandeja(const Aplicacao& app, const platform::TrayEvent& evento);

}  // namespace quadrel
