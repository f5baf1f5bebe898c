#include "bridge/pedidos_midia.h"

#include <utility>

namespace quadrel {

PedidosMidia::PedidosMidia(PermissoesMidia permissoes, AcharJanela janela)
    : permissoes_(std::move(permissoes)), janela_(std::move(janela)) {}

platform::Question PedidosMidia::pergunta(const PedidoMidia& pedido) {
    return {TITULO_PERGUNTA_MIDIA, PermissoesMidia::pergunta(pedido), DETALHE_PERGUNTA_MIDIA, NEGAR_MIDIA,
            PERMITIR_MIDIA};
}

void PedidosMidia::receber(const platform::MediaRequest& pedido, platform::MediaAnswer responder) {
    // The document that asks and the page it is in must both be the
    // application's: a frame of another origin, or the application framed
    // by another page, is refused unasked.
    if (!permissoes_.pode_perguntar(pedido.url) ||
        (!pedido.page_url.empty() && !permissoes_.pode_perguntar(pedido.page_url))) {
        responder(false);
        return;
    }
    // The devices' names let the user pick a camera; a page learns them only
    // once it was allowed one.
    if (pedido.kind == platform::MediaRequest::Kind::DeviceNames) {
        responder(permissoes_.algum_permitido(pedido.url));
        return;
    }
    fila_.push_back({PedidoMidia{pedido.url, pedido.camera, pedido.microphone}, std::move(responder)});
    atender();
}

void PedidosMidia::atender() {
    while (!perguntando_ && !fila_.empty()) {
        Esperando& proximo = fila_.front();
        const DecisaoMidia decisao = permissoes_.consultar(proximo.pedido);
        std::shared_ptr<platform::Window> janela = decisao == DecisaoMidia::Perguntar ? janela_() : nullptr;
        if (!janela) {
            auto responder = std::move(proximo.responder);
            fila_.pop_front();
            responder(decisao == DecisaoMidia::Permitir);
            continue;
        }
        perguntando_ = true;
        std::weak_ptr<PedidosMidia> eu = weak_from_this();
        janela->ask(pergunta(proximo.pedido), [eu](platform::Answer resposta) {
            if (auto pedidos = eu.lock()) pedidos->respondido(resposta);
        });
    }
}

void PedidosMidia::respondido(platform::Answer resposta) {
    perguntando_ = false;
    if (fila_.empty()) return;
    Esperando respondido = std::move(fila_.front());
    fila_.pop_front();
    const bool permitido = resposta == platform::Answer::Accepted;
    // Closing the dialog without choosing refuses this request only.
    if (resposta != platform::Answer::Dismissed) permissoes_.lembrar(respondido.pedido, permitido);
    respondido.responder(permitido);
    atender();
}

}  // namespace quadrel
