/*
 * Ending the browser process advances a counter, so objects that kept an earlier number count as
 * dead.
 */
#include "webview_standin/navegador.h"

#include "webview_standin/registro.h"

namespace standin {
namespace {

unsigned atual = 1;

}  // namespace

unsigned geracao_do_navegador() { return atual; }

void encerrar_navegador() {
    ++atual;
    registrar(L"navegador encerrado");
}

bool navegador_encerrado(unsigned geracao) { return geracao != atual; }

}  // namespace standin
