/*
 * Tells the web view's handlers that a response has arrived. resposta_recebida wraps the address
 * and status in one event object, whose request and response were made along with it, and hands
 * that to each registered handler.
 */
#include "webview_standin/resposta_recebida.h"

#include "webview_standin/objetos.h"
#include "webview_standin/registro.h"

namespace standin {

HRESULT VistaResposta::get_StatusCode(int* estado) {
    if (!estado) return E_POINTER;
    *estado = estado_;
    return S_OK;
}

HRESULT RespostaRecebida::get_Request(ICoreWebView2WebResourceRequest** pedido) {
    if (!pedido) return E_POINTER;
    // CopyTo adds a reference for the caller to release, so the request may outlive the event
    // object.
    return pedido_.CopyTo(pedido);
}

HRESULT RespostaRecebida::get_Response(ICoreWebView2WebResourceResponseView** resposta) {
    if (!resposta) return E_POINTER;
    return resposta_.CopyTo(resposta);
}

HRESULT WebView::add_WebResourceResponseReceived(ICoreWebView2WebResourceResponseReceivedEventHandler* h,
                                                 EventRegistrationToken* t) {
    // Adding a handler is recorded; removing one is not.
    registrar(L"ICoreWebView2_2::add_WebResourceResponseReceived");
    return ao_receber_resposta_.adicionar(h, t);
}
HRESULT WebView::remove_WebResourceResponseReceived(EventRegistrationToken t) {
    return ao_receber_resposta_.remover(t);
}

void WebView::resposta_recebida(const std::wstring& uri, int estado) {
    auto argumentos = Microsoft::WRL::Make<RespostaRecebida>(uri, estado);
    ao_receber_resposta_.disparar(this, argumentos.Get());
}

}  // namespace standin
