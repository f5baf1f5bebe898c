// The tray icon: how the user reaches the application while its window is
// hidden, switches start at login and quits.
#pragma once

#include <functional>
#include <string_view>

#include "app/aplicacao.h"
#include "platform/result.h"

namespace quadrel {

inline constexpr std::string_view ID_BANDEJA = "principal";
inline constexpr std::string_view DICA_BANDEJA = "Quadrel";

inline constexpr std::string_view ITEM_ABRIR = "abrir";
inline constexpr std::string_view ITEM_INICIAR = "iniciar";
inline constexpr std::string_view ITEM_SAIR = "sair";

inline constexpr std::string_view TEXTO_ABRIR = "Abrir o Quadrel";
// Named after what the user logs in to: each system's file says it
// (texto_iniciar_*.cpp).
extern const std::string_view TEXTO_INICIAR;
inline constexpr std::string_view TEXTO_SAIR = "Sair";

// Main thread only. Creates the menu and the icon and hands both to the
// platform, which keeps them until the process ends. Returns at once;
// ao_terminar gets the outcome later, on the event-loop thread.
void criar_bandeja(const AppHandle& app, std::function<void(Status)> ao_terminar);

}  // namespace quadrel
