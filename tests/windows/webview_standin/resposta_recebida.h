// The response to a request of the view's, as the engine tells it once it
// has arrived (WebResourceResponseReceived): the request's address and the
// response's status. Raised for a navigation's document before its end.
#pragma once

#include <wrl/client.h>
#include <wrl/implements.h>

#include <string>

#include "webview_standin/argumentos.h"

namespace standin {

class VistaResposta final
    : public Microsoft::WRL::RuntimeClass<Classico, Stub<ICoreWebView2WebResourceResponseView>> {
public:
    explicit VistaResposta(int estado) : estado_(estado) {}
    HRESULT STDMETHODCALLTYPE get_StatusCode(int* estado) override;

private:
    int estado_;
};

class RespostaRecebida final
    : public Microsoft::WRL::RuntimeClass<Classico, Stub<ICoreWebView2WebResourceResponseReceivedEventArgs>> {
public:
    RespostaRecebida(const std::wstring& uri, int estado)
        : pedido_(Microsoft::WRL::Make<PedidoRecurso>(uri, L"GET")),
          resposta_(Microsoft::WRL::Make<VistaResposta>(estado)) {}
    HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** pedido) override;
    HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponseView** resposta) override;

private:
    Microsoft::WRL::ComPtr<PedidoRecurso> pedido_;
    Microsoft::WRL::ComPtr<VistaResposta> resposta_;
};

}  // namespace standin
