// What the web application can ask of the desktop while its window is in the
// background: a notification, an attention request, a counter badge.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/aplicacao.h"

namespace quadrel {

inline constexpr std::size_t LIMITE_TITULO = 120;
inline constexpr std::size_t LIMITE_CORPO = 240;
inline constexpr std::uint32_t LADO_MAXIMO_SELO = 64;
inline constexpr const char* SELO_INVALIDO = "Imagem do contador inválida.";

// Hands the notification over and returns at once; ao_responder gets the
// service's answer later, on the event-loop thread.
void notificar(const Aplicacao& app, const std::string& titulo, const std::string& corpo,
               platform::NotificationDone ao_responder);

// Never fails; does nothing while the window has the focus.
void chamar_atencao(const Aplicacao& app);

Status definir_selo(const Aplicacao& app, const std::vector<std::uint8_t>& rgba, std::uint32_t largura,
                    std::uint32_t altura);

}  // namespace quadrel
