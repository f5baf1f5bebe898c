// A window's camera and microphone requests, as its backend reports them:
// decided by PermissoesMidia, and put to the user one at a time in a dialog
// over the window when it must ask. A request that comes while the dialog is
// open waits behind it, and the answer may settle it without a second
// question (the same devices asked for twice). Event-loop thread only.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "bridge/permissao_midia.h"
#include "platform/platform.h"

namespace quadrel {

inline constexpr const char* TITULO_PERGUNTA_MIDIA = "Câmera e microfone";
inline constexpr const char* DETALHE_PERGUNTA_MIDIA = "A resposta vale até você sair do programa.";
inline constexpr const char* NEGAR_MIDIA = "Negar";
inline constexpr const char* PERMITIR_MIDIA = "Permitir";

class PedidosMidia : public std::enable_shared_from_this<PedidosMidia> {
public:
    // janela: the window to ask over, looked up at each question; nullptr
    // when it is gone, and then the request is refused.
    using AcharJanela = std::function<std::shared_ptr<platform::Window>()>;

    PedidosMidia(PermissoesMidia permissoes, AcharJanela janela);

    void receber(const platform::MediaRequest& pedido, platform::MediaAnswer responder);

    // The dialog's texts for this request.
    static platform::Question pergunta(const PedidoMidia& pedido);

private:
    struct Esperando {
        PedidoMidia pedido;
        platform::MediaAnswer responder;
    };

    void atender();
    void respondido(platform::Answer resposta);

    PermissoesMidia permissoes_;
    AcharJanela janela_;
    std::deque<Esperando> fila_;
    bool perguntando_ = false;
};

}  // namespace quadrel
