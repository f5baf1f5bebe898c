/*
 * Passes a call through the permission check, the window controls and the dispatcher in turn,
 * stopping at the first that settles it; a call none of them takes is rejected as unknown.
 */
#include "bridge/ponte.h"

#include "bridge/controles_janela.h"
#include "bridge/despachante.h"

namespace quadrel {

void Ponte::receber(platform::PageCall chamada) const {
    if (!permissoes_.permite(chamada.command, chamada.window_label, chamada.origin)) {
        chamada.reply->reject("O comando \"" + chamada.command + "\" não é permitido nesta página.");
        return;
    }
    if (executar_controle_janela(*app_, chamada)) return;
    if (despachar(app_, chamada)) return;
    chamada.reply->reject("Comando desconhecido: \"" + chamada.command + "\".");
}

}  // namespace quadrel
