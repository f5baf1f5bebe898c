#include "signals/sinais.h"

#include "util/texto.h"

namespace quadrel {

void notificar(const Aplicacao& app, const std::string& titulo, const std::string& corpo,
               platform::NotificationDone ao_responder) {
    // Other people's words reach these texts: a control character could make
    // a notification look like something else (a carriage return, a bell,
    // the terminal's own escapes where a desktop logs it), so only line
    // feeds and tabs stay.
    app.plataforma().show_notification(primeiros_pontos_de_codigo(sem_caracteres_de_controle(titulo), LIMITE_TITULO),
                                       primeiros_pontos_de_codigo(sem_caracteres_de_controle(corpo), LIMITE_CORPO),
                                       std::move(ao_responder));
}

void chamar_atencao(const Aplicacao& app) {
    auto janela = app.janela_principal();
    if (!janela) return;
    auto focada = janela->is_focused();
    // A failed question counts as "not focused": asking for attention
    // needlessly is milder than missing a message.
    if (focada && focada.valor()) return;
    // Never fails, by contract: the request is a hint, and one the desktop
    // refused leaves the window just as it was.
    (void)janela->request_attention();
}

Status definir_selo(const Aplicacao& app, const std::vector<std::uint8_t>& rgba, std::uint32_t largura,
                    std::uint32_t altura) {
    auto janela = app.janela_principal();
    if (!janela) return {};
    if (rgba.empty()) return janela->set_badge(std::nullopt);
    // Sizes are checked before they are multiplied, so the product of two
    // large values cannot wrap around to the array's length.
    if (largura < 1 || largura > LADO_MAXIMO_SELO || altura < 1 || altura > LADO_MAXIMO_SELO ||
        rgba.size() != static_cast<std::size_t>(largura) * altura * 4)
        return Erro{SELO_INVALIDO};
    return janela->set_badge(platform::RgbaImage{largura, altura, rgba});
}

}  // namespace quadrel
