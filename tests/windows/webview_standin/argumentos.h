// The event arguments the stand-in engine hands to the program's handlers,
// and the resource request and response of its resource interception: what
// the program reads from them and sets on them, kept for the stand-in to act
// on once the handlers have run, as the engine does.
#pragma once

#include <wrl/client.h>
#include <wrl/implements.h>

#include <string>

#include "webview_standin/stubs.h"

namespace standin {

using Classico = Microsoft::WRL::RuntimeClassFlags<Microsoft::WRL::ClassicCom>;

class InicioNavegacao final
    : public Microsoft::WRL::RuntimeClass<Classico, Stub<ICoreWebView2NavigationStartingEventArgs3>> {
public:
    // The kind defaults to a new document, so a caller such as WebView::download names none; a
    // reload or a step in the history has to pass its own.
    InicioNavegacao(std::wstring uri, bool do_usuario, bool redirecionada, UINT64 id,
                    COREWEBVIEW2_NAVIGATION_KIND tipo = COREWEBVIEW2_NAVIGATION_KIND_NEW_DOCUMENT)
        : uri_(std::move(uri)), do_usuario_(do_usuario), redirecionada_(redirecionada), id_(id), tipo_(tipo) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override;
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* valor) override;
    HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* valor) override;
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* valor) override;
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL valor) override;
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override;
    HRESULT STDMETHODCALLTYPE get_NavigationKind(COREWEBVIEW2_NAVIGATION_KIND* tipo) override;
    // Meant to be read after the handlers have been invoked. In WebView::download a true here ends
    // the navigation as OPERATION_CANCELED and stops the download before its own event.
    bool cancelada() const { return cancelada_; }

private:
    std::wstring uri_;
    bool do_usuario_, redirecionada_;
    // The same number goes into the FimNavegacao of this navigation, which lets a handler match an
    // end to its start.
    UINT64 id_;
    COREWEBVIEW2_NAVIGATION_KIND tipo_;
    // Starts false, so a navigation that no handler objects to goes ahead.
    bool cancelada_ = false;
};

// status_http: the answer's HTTP status, 0 for a load that had none,
// negative for an engine that does not tell it here.
class FimNavegacao final
    : public Microsoft::WRL::RuntimeClass<Classico, Stub<ICoreWebView2NavigationCompletedEventArgs2>> {
public:
    // Success and error status are separate values that nothing here checks against each other, so
    // the caller must pass a pair that agrees: WebView::download passes false with
    // CONNECTION_ABORTED or OPERATION_CANCELED, and leaves the HTTP status at 0.
    FimNavegacao(bool sucesso, COREWEBVIEW2_WEB_ERROR_STATUS estado, UINT64 id, int status_http = 0)
        : sucesso_(sucesso), estado_(estado), id_(id), status_http_(status_http) {}
    HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* valor) override;
    HRESULT STDMETHODCALLTYPE get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* estado) override;
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override;
    // Belongs to the second version of the interface, which is why the base is Args2; a program
    // holding the first version has to query for it.
    HRESULT STDMETHODCALLTYPE get_HttpStatusCode(int* status) override;

private:
    bool sucesso_;
    COREWEBVIEW2_WEB_ERROR_STATUS estado_;
    UINT64 id_;
    int status_http_;
};

// Tied to its navigation by the id alone. The constructor takes nothing about error pages, so
// whoever raises the event cannot choose that answer.
class ConteudoChegando final
    : public Microsoft::WRL::RuntimeClass<Classico, Stub<ICoreWebView2ContentLoadingEventArgs>> {
public:
    explicit ConteudoChegando(UINT64 id) : id_(id) {}
    HRESULT STDMETHODCALLTYPE get_IsErrorPage(BOOL* valor) override;
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override;

private:
    UINT64 id_;
};

// Carries only the kind of failure and has nothing to set: a handler can react to the event but
// not refuse it.
class ProcessoFalhou final
    : public Microsoft::WRL::RuntimeClass<Classico, Stub<ICoreWebView2ProcessFailedEventArgs>> {
public:
    explicit ProcessoFalhou(COREWEBVIEW2_PROCESS_FAILED_KIND tipo) : tipo_(tipo) {}
    HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* tipo) override;

private:
    COREWEBVIEW2_PROCESS_FAILED_KIND tipo_;
};

// The message is held once, as JSON text, and offered in two readings. They differ even for a
// string: "oi" is four characters as JSON, with its quotes, and two as plain text. In WebView2 the
// plain reading fails for a message that is not a string.
class MensagemRecebida final
    : public Microsoft::WRL::RuntimeClass<Classico, Stub<ICoreWebView2WebMessageReceivedEventArgs>> {
public:
    MensagemRecebida(std::wstring origem, std::wstring json) : origem_(std::move(origem)), json_(std::move(json)) {}
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* origem) override;
    HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) override;
    HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* texto) override;

private:
    std::wstring origem_, json_;
};

// Two separate answers come back from the handlers: whether the request was handled, and whether a
// web view was given for it. In WebView2 a request marked handled with no web view opens no
// window, so both have to be read to know the outcome.
class JanelaNovaPedida final
    : public Microsoft::WRL::RuntimeClass<Classico, Stub<ICoreWebView2NewWindowRequestedEventArgs>> {
public:
    JanelaNovaPedida(std::wstring uri, bool do_usuario) : uri_(std::move(uri)), do_usuario_(do_usuario) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override;
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* valor) override;
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL valor) override;
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* valor) override;
    HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2* janela) override;
    HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2** janela) override;
    bool tratada() const { return tratada_; }
    // Only tests the pointer for null; no reference is handed out.
    bool com_janela() const { return static_cast<bool>(janela_); }

private:
    std::wstring uri_;
    bool do_usuario_;
    bool tratada_ = false;
    // Holds a reference, so the web view given by a handler outlives that handler's own pointer
    // for as long as these arguments exist.
    Microsoft::WRL::ComPtr<ICoreWebView2> janela_;
};

// The answer is one-way: there is an Accept but no call to undo it, and a handler that returns
// without calling it leaves aceito() false.
class DialogoAbrindo final
    : public Microsoft::WRL::RuntimeClass<Classico, Stub<ICoreWebView2ScriptDialogOpeningEventArgs>> {
public:
    DialogoAbrindo(std::wstring uri, COREWEBVIEW2_SCRIPT_DIALOG_KIND tipo, std::wstring mensagem)
        : uri_(std::move(uri)), tipo_(tipo), mensagem_(std::move(mensagem)) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override;
    HRESULT STDMETHODCALLTYPE get_Kind(COREWEBVIEW2_SCRIPT_DIALOG_KIND* tipo) override;
    HRESULT STDMETHODCALLTYPE get_Message(LPWSTR* mensagem) override;
    HRESULT STDMETHODCALLTYPE Accept() override;
    bool aceito() const { return aceito_; }

private:
    std::wstring uri_;
    COREWEBVIEW2_SCRIPT_DIALOG_KIND tipo_;
    std::wstring mensagem_;
    bool aceito_ = false;
};

// Read-only half of a resource interception: address and method are set at construction, and
// RecursoPedido holds the object for the handlers.
class PedidoRecurso final : public Microsoft::WRL::RuntimeClass<Classico, Stub<ICoreWebView2WebResourceRequest>> {
public:
    PedidoRecurso(std::wstring uri, std::wstring metodo) : uri_(std::move(uri)), metodo_(std::move(metodo)) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override;
    HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* metodo) override;

private:
    std::wstring uri_, metodo_;
};

// Made by the environment's CreateWebResourceResponse.
class RespostaRecurso final
    : public Microsoft::WRL::RuntimeClass<Classico, Stub<ICoreWebView2WebResourceResponse>> {
public:
    // The stream comes as a raw pointer and the ComPtr takes its own reference, so the caller
    // still releases the one it had. A null stream can be held too.
    RespostaRecurso(IStream* conteudo, int estado, std::wstring frase, std::wstring cabecalhos)
        : conteudo_(conteudo), estado_(estado), frase_(std::move(frase)), cabecalhos_(std::move(cabecalhos)) {}
    HRESULT STDMETHODCALLTYPE get_Content(IStream** conteudo) override;
    HRESULT STDMETHODCALLTYPE get_StatusCode(int* estado) override;
    HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR* frase) override;
    const std::wstring& cabecalhos() const { return cabecalhos_; }
    // Everything the stream holds, read from its start.
    std::string corpo() const;
    int estado() const { return estado_; }

private:
    // An IStream has one read position shared by all who hold it, so a reader cannot count on
    // finding it at the start.
    Microsoft::WRL::ComPtr<IStream> conteudo_;
    int estado_;
    std::wstring frase_, cabecalhos_;
};

// Joins the request with the response a handler may put in its place; resposta() is read once the
// handlers have run.
class RecursoPedido final
    : public Microsoft::WRL::RuntimeClass<Classico, Stub<ICoreWebView2WebResourceRequestedEventArgs>> {
public:
    RecursoPedido(Microsoft::WRL::ComPtr<PedidoRecurso> pedido, COREWEBVIEW2_WEB_RESOURCE_CONTEXT contexto)
        : pedido_(std::move(pedido)), contexto_(contexto) {}
    HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** pedido) override;
    HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** resposta) override;
    HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* resposta) override;
    HRESULT STDMETHODCALLTYPE get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* contexto) override;
    // A borrowed pointer, null when no response was set. A caller that needs it after these
    // arguments are gone must take its own reference.
    ICoreWebView2WebResourceResponse* resposta() const { return resposta_.Get(); }

private:
    Microsoft::WRL::ComPtr<PedidoRecurso> pedido_;
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT contexto_;
    // Held by interface, unlike the request, because the response comes in through put_Response as
    // the program passes it.
    Microsoft::WRL::ComPtr<ICoreWebView2WebResourceResponse> resposta_;
};

// A copy of the text in memory the caller frees with CoTaskMemFree, as the
// engine hands out strings.
LPWSTR copia_para_o_chamador(const std::wstring& texto);

}  // namespace standin
