// The stand-in engine's objects: an environment that makes controllers, a
// controller over one web view, and the web view. What the program uses is
// overridden here and recorded with its arguments; everything else is the
// generated stubs' (recorded and refused). The tests drive the web view
// from outside through controle.h.
#pragma once

#include <wrl/client.h>
#include <wrl/implements.h>

#include <string>
#include <utility>
#include <vector>

#include "webview_standin/argumentos.h"
#include "webview_standin/eventos.h"
#include "webview_standin/navegador.h"
#include "webview_standin/perfil.h"
#include "webview_standin/stubs.h"
#include "webview_standin/zoom.h"

namespace standin {

// What the engine answers before anyone sets it, in its own form.
inline constexpr const wchar_t* AGENTE_USUARIO_DO_MOTOR =
    L"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0.0.0 "
    L"Safari/537.36 Edg/131.0.0.0";

class Configuracoes final : public Microsoft::WRL::RuntimeClass<Classico, Stub<ICoreWebView2Settings2>> {
public:
    HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled(BOOL valor) override;
    HRESULT STDMETHODCALLTYPE get_AreDefaultScriptDialogsEnabled(BOOL* valor) override;
    HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL valor) override;
    HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL valor) override;
    // The engine's own User-Agent until the program sets one.
    HRESULT STDMETHODCALLTYPE get_UserAgent(LPWSTR* userAgent) override;
    HRESULT STDMETHODCALLTYPE put_UserAgent(LPCWSTR userAgent) override;
    bool dialogos_nativos() const { return dialogos_nativos_; }

private:
    bool dialogos_nativos_ = true;
    std::wstring agente_usuario_ = AGENTE_USUARIO_DO_MOTOR;
};

// How a navigation ends: its document in place, a failure of the given
// status, no answer at all (until Stop), or a document that arrives and
// never finishes loading.
// Its document's HTTP status (0: 200 for a web address, the resource
// handlers' for a filtered one); or no document at all, the answer being a
// file the engine saves. How it came about: a new document, a reload or a
// step in the history.
struct Desfecho {
    COREWEBVIEW2_WEB_ERROR_STATUS falha = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;  // UNKNOWN: none
    bool sem_resposta = false;
    bool sem_fim = false;
    int status_http = 0;
    // An engine whose end of a navigation does not carry its status (older
    // runtimes): only the response event tells it.
    bool motor_antigo = false;
    bool arquivo = false;
    COREWEBVIEW2_NAVIGATION_KIND tipo = COREWEBVIEW2_NAVIGATION_KIND_NEW_DOCUMENT;
};

// ICoreWebView2_4 for the download events (downloads.cpp), by way of the profile's ICoreWebView2_13.
class WebView final : public Microsoft::WRL::RuntimeClass<Classico, PerfilDaWebView> {
public:
    HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override;
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override;
    HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override;
    HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
        LPCWSTR javaScript, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override;
    HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR javaScript, ICoreWebView2ExecuteScriptCompletedHandler* handler) override;
    HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR webMessageAsJson) override;
    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri,
                                                            COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override;

    HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* h,
                                                     EventRegistrationToken* t) override;
    HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken t) override;
    HRESULT STDMETHODCALLTYPE add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* h,
                                                      EventRegistrationToken* t) override;
    HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventRegistrationToken t) override;
    HRESULT STDMETHODCALLTYPE add_ContentLoading(ICoreWebView2ContentLoadingEventHandler* h,
                                                 EventRegistrationToken* t) override;
    HRESULT STDMETHODCALLTYPE remove_ContentLoading(EventRegistrationToken t) override;
    HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* h,
                                                EventRegistrationToken* t) override;
    HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken t) override;
    HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* h,
                                                     EventRegistrationToken* t) override;
    HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken t) override;
    HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* h,
                                                     EventRegistrationToken* t) override;
    HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken t) override;
    HRESULT STDMETHODCALLTYPE add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler* h,
                                                      EventRegistrationToken* t) override;
    HRESULT STDMETHODCALLTYPE remove_PermissionRequested(EventRegistrationToken t) override;
    HRESULT STDMETHODCALLTYPE add_ScriptDialogOpening(ICoreWebView2ScriptDialogOpeningEventHandler* h,
                                                      EventRegistrationToken* t) override;
    HRESULT STDMETHODCALLTYPE remove_ScriptDialogOpening(EventRegistrationToken t) override;
    HRESULT STDMETHODCALLTYPE add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* h,
                                                       EventRegistrationToken* t) override;
    HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken t) override;
    // downloads.cpp
    HRESULT STDMETHODCALLTYPE add_DownloadStarting(ICoreWebView2DownloadStartingEventHandler* h,
                                                   EventRegistrationToken* t) override;
    HRESULT STDMETHODCALLTYPE remove_DownloadStarting(EventRegistrationToken t) override;

    // What the tests ask for (controle.h), on the UI thread, as the engine
    // raises its events. A navigation: started (the program may cancel it),
    // its document asked of the resource filters, its content arriving, then
    // in place.
    void navegar(const std::wstring& uri, bool do_usuario, bool redirecionada, Desfecho desfecho = {});
    void processo_falhou(COREWEBVIEW2_PROCESS_FAILED_KIND tipo);
    // A web message posted by the top-level document at `origem`, or by a
    // frame of it: a frame's messages go to the frame's own handlers, never
    // to the web view's.
    void mensagem(const std::wstring& origem, const std::wstring& json, bool de_quadro);
    void janela_nova(const std::wstring& uri, bool do_usuario);
    void permissao(const std::wstring& origem, COREWEBVIEW2_PERMISSION_KIND tipo);
    void dialogo(const std::wstring& origem, COREWEBVIEW2_SCRIPT_DIALOG_KIND tipo, const std::wstring& texto);
    // resposta_recebida.cpp
    HRESULT STDMETHODCALLTYPE add_WebResourceResponseReceived(ICoreWebView2WebResourceResponseReceivedEventHandler* h,
                                                              EventRegistrationToken* t) override;
    HRESULT STDMETHODCALLTYPE remove_WebResourceResponseReceived(EventRegistrationToken t) override;
    void resposta_recebida(const std::wstring& uri, int estado);
    // What a navigation's answer turned into, the engine about to save it
    // (downloads.cpp).
    void download_da_navegacao(const std::wstring& uri);
    // From now on every navigation to an address that begins with `prefixo`
    // is redirected to `destino` (a captive portal); an empty destino ends it.
    void redirecionar(const std::wstring& prefixo, const std::wstring& destino);
    // A response to be saved, named `nome` (downloads.cpp): the top-level
    // document's navigation to it first, as the user's click starts it, or
    // a frame's, which the engine raises apart (FrameNavigationStarting).
    void download(const std::wstring& uri, const std::wstring& nome, bool de_quadro, bool do_usuario);

private:
    bool filtrado(const std::wstring& uri) const;
    // The redirection set for uri, empty when there is none.
    std::wstring redirecionamento(const std::wstring& uri) const;
    // The engine's end of a navigation that got a document, with its status.
    void concluir_documento(const std::wstring& uri, UINT64 id, int status_http, bool motor_antigo);

    Microsoft::WRL::ComPtr<Configuracoes> configuracoes_ = Microsoft::WRL::Make<Configuracoes>();
    unsigned scripts_ = 0;
    UINT64 navegacoes_ = 0;
    UINT64 sem_resposta_ = 0;  // the navigation waiting for an answer, if any
    std::wstring fonte_ = L"about:blank";
    std::vector<std::wstring> filtros_;
    std::vector<std::pair<std::wstring, std::wstring>> redirecionamentos_;
    Eventos<ICoreWebView2NavigationStartingEventHandler> ao_iniciar_;
    Eventos<ICoreWebView2NavigationCompletedEventHandler> ao_concluir_;
    Eventos<ICoreWebView2ContentLoadingEventHandler> ao_chegar_conteudo_;
    Eventos<ICoreWebView2ProcessFailedEventHandler> ao_falhar_processo_;
    Eventos<ICoreWebView2WebMessageReceivedEventHandler> ao_receber_mensagem_;
    Eventos<ICoreWebView2NewWindowRequestedEventHandler> ao_pedir_janela_;
    Eventos<ICoreWebView2PermissionRequestedEventHandler> ao_pedir_permissao_;
    Eventos<ICoreWebView2ScriptDialogOpeningEventHandler> ao_abrir_dialogo_;
    Eventos<ICoreWebView2WebResourceRequestedEventHandler> ao_pedir_recurso_;
    Eventos<ICoreWebView2DownloadStartingEventHandler> ao_iniciar_download_;
    Eventos<ICoreWebView2WebResourceResponseReceivedEventHandler> ao_receber_resposta_;
    // The browser process it belongs to (navegador.h).
    unsigned geracao_ = geracao_do_navegador();
};

class Controlador final : public Microsoft::WRL::RuntimeClass<Classico, ZoomDoControlador> {
public:
    HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** coreWebView2) override;
    HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override;
    HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL isVisible) override;
    HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR color) override;
    HRESULT STDMETHODCALLTYPE Close() override;

    Microsoft::WRL::ComPtr<WebView> web_view() const { return web_view_; }

private:
    Microsoft::WRL::ComPtr<WebView> web_view_ = Microsoft::WRL::Make<WebView>();
};

class Ambiente final : public Microsoft::WRL::RuntimeClass<Classico, Stub<ICoreWebView2Environment>> {
public:
    explicit Ambiente(std::wstring versao) : versao_(std::move(versao)) {}

    HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND parentWindow, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override;
    HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* versionInfo) override;
    HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int statusCode, LPCWSTR reasonPhrase,
                                                        LPCWSTR headers,
                                                        ICoreWebView2WebResourceResponse** response) override;

private:
    std::wstring versao_;
    unsigned geracao_ = geracao_do_navegador();
};

// A reference of the caller's own to what it was given, as a lambda keeps it
// until work done later runs.
template <typename Interface>
Microsoft::WRL::ComPtr<Interface> reter(Interface* objeto) {
    return Microsoft::WRL::ComPtr<Interface>(objeto);
}

}  // namespace standin
