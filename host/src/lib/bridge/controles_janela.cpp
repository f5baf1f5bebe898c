/*
 * Carries out the window controls a page asks for by name, on the window whose label the call
 * carries. Names without the prefix are left for others; the rest go to the state query or to a
 * table of actions, and the outcome is sent through the call's reply.
 */
#include "bridge/controles_janela.h"

#include <functional>
#include <map>

namespace quadrel {
namespace {

using platform::Window;

void responder(platform::Reply& reply, const Status& status) {
    if (status) reply.resolve("null");
    else reply.reject(status.mensagem());
}

}  // namespace

bool executar_controle_janela(const Aplicacao& app, platform::PageCall& chamada) {
    static const std::map<std::string_view, Status (*)(Window&)> acoes = {
        {"window.minimize", [](Window& j) { return j.minimize(); }},
        {"window.toggle_maximize", [](Window& j) { return j.toggle_maximize(); }},
        {"window.internal_toggle_maximize", [](Window& j) { return j.toggle_maximize(); }},
        {"window.close", [](Window& j) { return j.request_close(); }},
        {"window.start_dragging", [](Window& j) { return j.start_dragging(); }},
    };

    const std::string& nome = chamada.command;
    // Searching backwards from position 0 can match only at the start, so this is a plain prefix
    // test.
    if (nome.rfind(PREFIXO_CONTROLE_JANELA, 0) != 0) return false;

    // The window is looked up before the rest of the name, so an unknown label is answered with a
    // rejection whatever follows the prefix.
    auto janela = app.plataforma().find_window(chamada.window_label);
    if (!janela) {
        chamada.reply->reject("Janela não encontrada.");
        return true;
    }
    // Kept out of the table because it answers with a value, while the table's actions yield only
    // a Status.
    if (nome == "window.is_maximized") {
        auto maximizada = janela->is_maximized();
        if (maximizada) chamada.reply->resolve(maximizada.valor() ? "true" : "false");
        else chamada.reply->reject(maximizada.mensagem());
        return true;
    }
    auto acao = acoes.find(nome);
    if (acao == acoes.end()) return false;
    responder(*chamada.reply, acao->second(*janela));
    return true;
}

}  // namespace quadrel
