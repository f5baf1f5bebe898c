#include "webview_standin/argumentos.h"

#include <cwchar>

namespace standin {

namespace {

// When the allocation fails the destination is left null and the answer is E_OUTOFMEMORY, so a
// caller never sees an old pointer.
HRESULT texto(const std::wstring& origem, LPWSTR* destino) {
    if (!destino) return E_POINTER;
    *destino = copia_para_o_chamador(origem);
    return *destino ? S_OK : E_OUTOFMEMORY;
}

// Both types are deduced, so one helper turns a bool into a BOOL and passes ids and enums through
// to whatever type the interface asks for.
template <typename T, typename V>
HRESULT valor(V origem, T* destino) {
    if (!destino) return E_POINTER;
    *destino = static_cast<T>(origem);
    return S_OK;
}

}  // namespace

// Allocates with CoTaskMemAlloc because COM callers free such strings with CoTaskMemFree. The
// extra character is the terminator: "abc" takes 4 wide characters. Returns null when memory runs
// out.
LPWSTR copia_para_o_chamador(const std::wstring& texto) {
    auto* copia = static_cast<LPWSTR>(::CoTaskMemAlloc((texto.size() + 1) * sizeof(wchar_t)));
    if (copia) std::wmemcpy(copia, texto.c_str(), texto.size() + 1);
    return copia;
}

HRESULT InicioNavegacao::get_Uri(LPWSTR* uri) { return texto(uri_, uri); }
HRESULT InicioNavegacao::get_IsUserInitiated(BOOL* v) { return valor(do_usuario_, v); }
HRESULT InicioNavegacao::get_IsRedirected(BOOL* v) { return valor(redirecionada_, v); }
HRESULT InicioNavegacao::get_Cancel(BOOL* v) { return valor(cancelada_, v); }
// Any nonzero BOOL counts as true, so get_Cancel reads back 1 whatever nonzero value was put.
HRESULT InicioNavegacao::put_Cancel(BOOL v) {
    cancelada_ = v != FALSE;
    return S_OK;
}
HRESULT InicioNavegacao::get_NavigationId(UINT64* id) { return valor(id_, id); }
HRESULT InicioNavegacao::get_NavigationKind(COREWEBVIEW2_NAVIGATION_KIND* t) { return valor(tipo_, t); }

HRESULT FimNavegacao::get_IsSuccess(BOOL* v) { return valor(sucesso_, v); }
HRESULT FimNavegacao::get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* e) { return valor(estado_, e); }
HRESULT FimNavegacao::get_NavigationId(UINT64* id) { return valor(id_, id); }
// Negative: an engine that has the interface but not the status yet.
HRESULT FimNavegacao::get_HttpStatusCode(int* s) { return status_http_ < 0 ? E_NOTIMPL : valor(status_http_, s); }

// No content is ever reported as an error page.
HRESULT ConteudoChegando::get_IsErrorPage(BOOL* v) { return valor(FALSE, v); }
HRESULT ConteudoChegando::get_NavigationId(UINT64* id) { return valor(id_, id); }

HRESULT ProcessoFalhou::get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* t) { return valor(tipo_, t); }

HRESULT MensagemRecebida::get_Source(LPWSTR* origem) { return texto(origem_, origem); }
HRESULT MensagemRecebida::get_WebMessageAsJson(LPWSTR* json) { return texto(json_, json); }
// The engine's answer for a message that is not a string: refused, and
// nothing handed out.
HRESULT MensagemRecebida::TryGetWebMessageAsString(LPWSTR* texto_) {
    if (!texto_) return E_POINTER;
    *texto_ = nullptr;
    // A JSON string starts with a quote and has at least two characters. "oi" in its quotes is 4
    // long, and substr(1, 2) hands out oi; an object such as {"id":1} is refused with the null
    // already written.
    if (json_.size() < 2 || json_.front() != L'"') return E_INVALIDARG;
    return texto(json_.substr(1, json_.size() - 2), texto_);
}

HRESULT JanelaNovaPedida::get_Uri(LPWSTR* uri) { return texto(uri_, uri); }
HRESULT JanelaNovaPedida::get_IsUserInitiated(BOOL* v) { return valor(do_usuario_, v); }
HRESULT JanelaNovaPedida::put_Handled(BOOL v) {
    tratada_ = v != FALSE;
    return S_OK;
}
HRESULT JanelaNovaPedida::get_Handled(BOOL* v) { return valor(tratada_, v); }
// The ComPtr takes a reference to the handler's window and drops the one it held before, so the
// handler may release its own pointer.
HRESULT JanelaNovaPedida::put_NewWindow(ICoreWebView2* janela) {
    janela_ = janela;
    return S_OK;
}
HRESULT JanelaNovaPedida::get_NewWindow(ICoreWebView2** janela) {
    if (!janela) return E_POINTER;
    // CopyTo adds a reference for the caller, who must release it.
    return janela_.CopyTo(janela);
}

HRESULT DialogoAbrindo::get_Uri(LPWSTR* uri) { return texto(uri_, uri); }
HRESULT DialogoAbrindo::get_Kind(COREWEBVIEW2_SCRIPT_DIALOG_KIND* t) { return valor(tipo_, t); }
HRESULT DialogoAbrindo::get_Message(LPWSTR* mensagem) { return texto(mensagem_, mensagem); }
// Only notes the acceptance; nothing is resumed from here.
HRESULT DialogoAbrindo::Accept() {
    aceito_ = true;
    return S_OK;
}

HRESULT PedidoRecurso::get_Uri(LPWSTR* uri) { return texto(uri_, uri); }
HRESULT PedidoRecurso::get_Method(LPWSTR* metodo) { return texto(metodo_, metodo); }

HRESULT RespostaRecurso::get_Content(IStream** conteudo) {
    if (!conteudo) return E_POINTER;
    return conteudo_.CopyTo(conteudo);
}
HRESULT RespostaRecurso::get_StatusCode(int* e) { return valor(estado_, e); }
HRESULT RespostaRecurso::get_ReasonPhrase(LPWSTR* frase) { return texto(frase_, frase); }

// Collects the response body as bytes, or an empty string when there is no content stream. It
// moves the stream's position, which is shared with whoever got it from get_Content, and leaves it
// at the end.
std::string RespostaRecurso::corpo() const {
    std::string bytes;
    if (!conteudo_) return bytes;
    // Rewinds first, since the stream may stand at its end after being written or read.
    LARGE_INTEGER inicio{};
    conteudo_->Seek(inicio, STREAM_SEEK_SET, nullptr);
    char pedaco[16 * 1024];
    ULONG lidos = 0;
    while (SUCCEEDED(conteudo_->Read(pedaco, sizeof pedaco, &lidos)) && lidos > 0) bytes.append(pedaco, lidos);
    // Reading stops on a failure or on zero bytes, as the end of a stream is itself reported as
    // success. A 40 KB body arrives as 16, 16 and 8 KB before the empty read.
    return bytes;
}

HRESULT RecursoPedido::get_Request(ICoreWebView2WebResourceRequest** pedido) {
    if (!pedido) return E_POINTER;
    return pedido_.CopyTo(pedido);
}
HRESULT RecursoPedido::get_Response(ICoreWebView2WebResourceResponse** resposta) {
    if (!resposta) return E_POINTER;
    return resposta_.CopyTo(resposta);
}
// Keeps the handler's answer alive past the callback; a second call replaces the first.
HRESULT RecursoPedido::put_Response(ICoreWebView2WebResourceResponse* resposta) {
    resposta_ = resposta;
    return S_OK;
}
HRESULT RecursoPedido::get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* c) { return valor(contexto_, c); }

}  // namespace standin
