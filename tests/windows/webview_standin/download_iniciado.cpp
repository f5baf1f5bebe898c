/*
 * Raises DownloadStarting for a navigation whose answer becomes a download, and records whether a
 * handler cancelled it. Handlers register through WebView; download_da_navegacao builds the
 * arguments, invokes the handlers and then reads the Cancel flag they left. The operation serves
 * only to tell the address: it is not kept here and no file is written.
 */
#include "webview_standin/download_iniciado.h"

#include "webview_standin/objetos.h"
#include "webview_standin/registro.h"

namespace standin {

HRESULT OperacaoDownload::get_Uri(LPWSTR* uri) {
    if (!uri) return E_POINTER;
    *uri = copia_para_o_chamador(uri_);
    // A null copy is reported as lack of memory.
    return *uri ? S_OK : E_OUTOFMEMORY;
}

HRESULT DownloadIniciando::get_DownloadOperation(ICoreWebView2DownloadOperation** operacao) {
    if (!operacao) return E_POINTER;
    // CopyTo adds a reference, which the caller must release.
    return operacao_.CopyTo(operacao);
}
HRESULT DownloadIniciando::get_Cancel(BOOL* cancelado) {
    if (!cancelado) return E_POINTER;
    *cancelado = cancelado_;
    return S_OK;
}
HRESULT DownloadIniciando::put_Cancel(BOOL cancelado) {
    cancelado_ = cancelado != FALSE;
    return S_OK;
}
HRESULT DownloadIniciando::get_Handled(BOOL* tratado) {
    if (!tratado) return E_POINTER;
    *tratado = tratado_;
    return S_OK;
}
HRESULT DownloadIniciando::put_Handled(BOOL tratado) {
    tratado_ = tratado != FALSE;
    return S_OK;
}

HRESULT WebView::add_DownloadStarting(ICoreWebView2DownloadStartingEventHandler* h, EventRegistrationToken* t) {
    registrar(L"ICoreWebView2_4::add_DownloadStarting");
    return ao_iniciar_download_.adicionar(h, t);
}
HRESULT WebView::remove_DownloadStarting(EventRegistrationToken t) { return ao_iniciar_download_.remover(t); }

void WebView::download_da_navegacao(const std::wstring& uri) {
    auto argumentos = Microsoft::WRL::Make<DownloadIniciando>(uri);
    ao_iniciar_download_.disparar(this, argumentos.Get());
    // The bool is promoted to int, so the record shows 0 or 1.
    registrar(L"download " + uri + L" cancelado=" + std::to_wstring(argumentos->cancelado()));
}

}  // namespace standin
