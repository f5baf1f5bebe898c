/*
 * Plays the engine's side of a web view: the program's calls are recorded and answered, and events
 * are raised through the handler lists. navegar() is the core, taking one navigation through its
 * start, a possible redirection, the resource request and the content to the end its Desfecho
 * chooses. Completion handlers given to a call go through mais_tarde(), so they run after the call
 * has returned. sem_resposta_ carries an unanswered navigation between calls until Stop() or the
 * next navigation ends it. Views and environments keep the browser generation they were made in,
 * and refuse work once it has ended.
 */
#include "webview_standin/objetos.h"

#include <string>
#include <utility>

#include "system/win32/util/texto_largo.h"
#include "webview_standin/controle.h"
#include "webview_standin/mais_tarde.h"
#include "webview_standin/permissao.h"

namespace standin {

namespace {

std::wstring numero(long long valor) { return std::to_wstring(valor); }

// The engine's filter patterns: '*' stands for any run of characters.
bool casa(const wchar_t* padrao, const wchar_t* texto) {
    // The end of the pattern accepts only the end of the text, so a pattern without a star must
    // match the whole address.
    if (*padrao == L'\0') return *texto == L'\0';
    // A star either matches nothing and gives way to the rest of the pattern, or swallows one
    // character and stays. For "a*c" against "abc", the a matches, the star swallows b, then gives
    // way and c matches c.
    if (*padrao == L'*') return casa(padrao + 1, texto) || (*texto != L'\0' && casa(padrao, texto + 1));
    return *texto == *padrao && casa(padrao + 1, texto + 1);
}

}  // namespace

HRESULT Configuracoes::put_AreDefaultScriptDialogsEnabled(BOOL valor) {
    registrar(L"ICoreWebView2Settings::put_AreDefaultScriptDialogsEnabled " + numero(valor));
    // Kept because dialogo() branches on it; the developer tools and status bar switches below are
    // only recorded.
    dialogos_nativos_ = valor != FALSE;
    return S_OK;
}
HRESULT Configuracoes::get_AreDefaultScriptDialogsEnabled(BOOL* valor) {
    if (!valor) return E_POINTER;
    *valor = dialogos_nativos_;
    return S_OK;
}
HRESULT Configuracoes::put_AreDevToolsEnabled(BOOL valor) {
    registrar(L"ICoreWebView2Settings::put_AreDevToolsEnabled " + numero(valor));
    return S_OK;
}
HRESULT Configuracoes::put_IsStatusBarEnabled(BOOL valor) {
    registrar(L"ICoreWebView2Settings::put_IsStatusBarEnabled " + numero(valor));
    return S_OK;
}

HRESULT Configuracoes::get_UserAgent(LPWSTR* valor) {
    if (!valor) return E_POINTER;
    *valor = copia_para_o_chamador(agente_usuario_);
    return *valor ? S_OK : E_OUTOFMEMORY;
}
HRESULT Configuracoes::put_UserAgent(LPCWSTR valor) {
    // Refused before it is recorded: a null leaves no entry in the record and the previous agent
    // in place.
    if (!valor) return E_INVALIDARG;
    registrar(std::wstring(L"ICoreWebView2Settings2::put_UserAgent ") + valor);
    agente_usuario_ = valor;
    return S_OK;
}

HRESULT WebView::get_Settings(ICoreWebView2Settings** settings) {
    if (!settings) return E_POINTER;
    // CopyTo adds a reference that the caller must release. It is the same object on each call, so
    // a change made through one pointer is seen through the others and by dialogo().
    return configuracoes_.CopyTo(settings);
}

HRESULT WebView::get_Source(LPWSTR* uri) {
    if (!uri) return E_POINTER;
    *uri = copia_para_o_chamador(fonte_);
    return *uri ? S_OK : E_OUTOFMEMORY;
}

HRESULT WebView::Navigate(LPCWSTR uri) {
    // Recorded before the checks, so a refused call still shows in the record, a null address as
    // an empty one.
    registrar(std::wstring(L"ICoreWebView2::Navigate ") + (uri ? uri : L""));
    if (!uri) return E_POINTER;
    // The refusal is immediate: nothing is queued, so no navigation event follows it.
    if (navegador_encerrado(geracao_)) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    // The engine starts the navigation after the call has returned.
    mais_tarde([self = reter(this), destino = std::wstring(uri)] { self->navegar(destino, false, false); });
    return S_OK;
}

HRESULT WebView::AddScriptToExecuteOnDocumentCreated(
    LPCWSTR javaScript, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) {
    registrar(L"ICoreWebView2::AddScriptToExecuteOnDocumentCreated " + escapado(javaScript ? javaScript : L""));
    // The number is used up even without a handler, so ids follow the order of the calls:
    // script-1, script-2 and so on. The script itself is only recorded, not run.
    const std::wstring id = L"script-" + numero(++scripts_);
    if (handler) {
        mais_tarde([handler = reter(handler), id] { handler->Invoke(S_OK, id.c_str()); });
    }
    return S_OK;
}

HRESULT WebView::ExecuteScript(LPCWSTR javaScript, ICoreWebView2ExecuteScriptCompletedHandler* handler) {
    registrar(L"ICoreWebView2::ExecuteScript " + escapado(javaScript ? javaScript : L""));
    if (handler) {
        // The script is not run, so its result is the JSON text null whatever was asked.
        mais_tarde([handler = reter(handler)] { handler->Invoke(S_OK, L"null"); });
    }
    return S_OK;
}

HRESULT WebView::PostWebMessageAsJson(LPCWSTR webMessageAsJson) {
    registrar(L"ICoreWebView2::PostWebMessageAsJson " + escapado(webMessageAsJson ? webMessageAsJson : L""));
    return S_OK;
}

HRESULT WebView::AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
    registrar(std::wstring(L"ICoreWebView2::AddWebResourceRequestedFilter ") + (uri ? uri : L"") + L" " +
              numero(context));
    if (!uri) return E_POINTER;
    // Only the pattern is kept. filtrado() compares addresses alone, so the context given here
    // shows in the record but does not narrow what is matched.
    filtros_.emplace_back(uri);
    return S_OK;
}

// Each use defines an add_ and remove_ pair over one handler list. #nome puts the event's name
// into the recorded text; removals are not recorded.
#define QUADREL_STANDIN_EVENTO(nome, Handler, lista)                                           \
    HRESULT WebView::add_##nome(Handler* h, EventRegistrationToken* t) {                      \
        registrar(L"ICoreWebView2::add_" #nome);                                               \
        return lista.adicionar(h, t);                                                          \
    }                                                                                          \
    HRESULT WebView::remove_##nome(EventRegistrationToken t) { return lista.remover(t); }

QUADREL_STANDIN_EVENTO(NavigationStarting, ICoreWebView2NavigationStartingEventHandler, ao_iniciar_)
QUADREL_STANDIN_EVENTO(NavigationCompleted, ICoreWebView2NavigationCompletedEventHandler, ao_concluir_)
QUADREL_STANDIN_EVENTO(ContentLoading, ICoreWebView2ContentLoadingEventHandler, ao_chegar_conteudo_)
QUADREL_STANDIN_EVENTO(ProcessFailed, ICoreWebView2ProcessFailedEventHandler, ao_falhar_processo_)
QUADREL_STANDIN_EVENTO(WebMessageReceived, ICoreWebView2WebMessageReceivedEventHandler, ao_receber_mensagem_)
QUADREL_STANDIN_EVENTO(NewWindowRequested, ICoreWebView2NewWindowRequestedEventHandler, ao_pedir_janela_)
QUADREL_STANDIN_EVENTO(PermissionRequested, ICoreWebView2PermissionRequestedEventHandler, ao_pedir_permissao_)
QUADREL_STANDIN_EVENTO(ScriptDialogOpening, ICoreWebView2ScriptDialogOpeningEventHandler, ao_abrir_dialogo_)
QUADREL_STANDIN_EVENTO(WebResourceRequested, ICoreWebView2WebResourceRequestedEventHandler, ao_pedir_recurso_)

#undef QUADREL_STANDIN_EVENTO

bool WebView::filtrado(const std::wstring& uri) const {
    // One matching pattern is enough. With no filters the answer is false, and navegar() then
    // raises no resource request.
    for (const auto& filtro : filtros_)
        if (casa(filtro.c_str(), uri.c_str())) return true;
    return false;
}

HRESULT WebView::Stop() {
    registrar(L"ICoreWebView2::Stop");
    // The id is cleared before the event is raised, so a handler that calls Stop() or navigates
    // again cannot end the same navigation twice. Zero can mean none because navegar() numbers
    // from 1.
    if (const UINT64 id = std::exchange(sem_resposta_, 0)) {
        auto fim = Microsoft::WRL::Make<FimNavegacao>(false, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED, id);
        ao_concluir_.disparar(this, fim.Get());
    }
    return S_OK;
}

void WebView::processo_falhou(COREWEBVIEW2_PROCESS_FAILED_KIND tipo) {
    auto argumentos = Microsoft::WRL::Make<ProcessoFalhou>(tipo);
    // Handlers run before the generation advances, so a Navigate() made inside one is still
    // accepted, while one made after this method returns is refused. Only the browser process kind
    // ends the generation; after the others the view goes on working.
    ao_falhar_processo_.disparar(this, argumentos.Get());
    registrar(L"processo_falhou " + numero(tipo));
    if (tipo == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) encerrar_navegador();
}

void WebView::redirecionar(const std::wstring& prefixo, const std::wstring& destino) {
    // Dropping the old entry first keeps at most one per prefix. A prefix set again therefore
    // moves to the end of the search order.
    std::erase_if(redirecionamentos_, [&](const auto& par) { return par.first == prefixo; });
    if (!destino.empty()) redirecionamentos_.emplace_back(prefixo, destino);
    registrar(L"redirecionar " + prefixo + L" " + destino);
}

std::wstring WebView::redirecionamento(const std::wstring& uri) const {
    for (const auto& [prefixo, destino] : redirecionamentos_)
        if (uri.starts_with(prefixo)) return destino;
    return {};
}

void WebView::concluir_documento(const std::wstring& uri, UINT64 id, int status_http, bool motor_antigo) {
    const bool web = uri.starts_with(L"http://") || uri.starts_with(L"https://");
    // Other schemes, such as about:blank, keep 0: they raise no response event and, 0 being below
    // 400, end as a success.
    if (status_http == 0 && web) status_http = 200;
    // The response event comes before the end, so the program already has the status when the
    // navigation completes. With motor_antigo and a 404, handlers get 404 here, then an
    // unsuccessful end carrying -1; the record still shows 404.
    if (status_http != 0) resposta_recebida(uri, status_http);
    // As the engine documents it: an error status's page is an unsuccessful
    // navigation with its status, and the page is shown all the same.
    auto fim = Microsoft::WRL::Make<FimNavegacao>(status_http < 400, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, id,
                                                  motor_antigo ? -1 : status_http);
    registrar(L"concluida " + numero(static_cast<long long>(id)) + L" " + uri + L" status=" + numero(status_http));
    ao_concluir_.disparar(this, fim.Get());
}

// Every way out raises one completion for this id, except two: sem_resposta leaves it open for
// Stop() or the next navigation, and sem_fim raises none.
void WebView::navegar(const std::wstring& pedido, bool do_usuario, bool redirecionada, Desfecho desfecho) {
    std::wstring uri = pedido;
    // A new navigation replaces the one still waiting.
    if (const UINT64 anterior = std::exchange(sem_resposta_, 0)) {
        // The old navigation ends under its own id before the new one starts, so handlers can tell
        // the two apart. This happens even if the program then cancels the new one.
        auto fim =
            Microsoft::WRL::Make<FimNavegacao>(false, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED, anterior);
        ao_concluir_.disparar(this, fim.Get());
    }
    // Incremented before use, so the first navigation is 1 and 0 stays free to mean none in
    // sem_resposta_.
    const UINT64 id = ++navegacoes_;
    auto inicio = Microsoft::WRL::Make<InicioNavegacao>(uri, do_usuario, redirecionada, id, desfecho.tipo);
    ao_iniciar_.disparar(this, inicio.Get());
    registrar(L"navegacao " + numero(static_cast<long long>(id)) + L" " + uri + L" usuario=" + numero(do_usuario) +
              L" cancelada=" + numero(inicio->cancelada()));
    // The handlers' decision is read back from the arguments once the event has been raised. A
    // cancelled navigation asks for no resource and leaves the current address alone.
    if (inicio->cancelada()) {
        auto fim = Microsoft::WRL::Make<FimNavegacao>(false, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED, id);
        ao_concluir_.disparar(this, fim.Get());
        return;
    }
    // The same navigation, asked of the program again at its new address.
    if (const std::wstring destino = redirecionamento(uri); !destino.empty()) {
        // The id is kept and the redirected flag is forced on, which marks this as the same
        // navigation. The destination is not looked up again, so one that begins with its own
        // prefix cannot loop.
        auto seguinte = Microsoft::WRL::Make<InicioNavegacao>(destino, do_usuario, true, id, desfecho.tipo);
        ao_iniciar_.disparar(this, seguinte.Get());
        registrar(L"redirecionada " + numero(static_cast<long long>(id)) + L" " + destino + L" cancelada=" +
                  numero(seguinte->cancelada()));
        if (seguinte->cancelada()) {
            auto fim =
                Microsoft::WRL::Make<FimNavegacao>(false, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED, id);
            ao_concluir_.disparar(this, fim.Get());
            return;
        }
        uri = destino;
    }
    // The document itself, when a filter asks for it: whatever response the
    // handlers put is what the page would get.
    int status_http = desfecho.status_http;
    // Tested with the address after any redirection, so a filter on the original address alone
    // does not apply to a redirected document.
    if (filtrado(uri)) {
        auto pedido = Microsoft::WRL::Make<RecursoPedido>(Microsoft::WRL::Make<PedidoRecurso>(uri, L"GET"),
                                                          COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT);
        ao_pedir_recurso_.disparar(this, pedido.Get());
        // Null when no handler put a response. CreateWebResourceResponse() makes this class, and
        // the cast gives access to the status, headers and body kept in it.
        auto* resposta = dynamic_cast<RespostaRecurso*>(pedido->resposta());
        if (resposta) {
            registrar(L"recurso " + uri + L" estado=" + numero(resposta->estado()) + L" cabecalhos=" +
                      escapado(resposta->cabecalhos()) + L" corpo=" + escapado(quadrel::largo_de_utf8(resposta->corpo())));
            // A status fixed by the test wins over the handler's: with 0 asked and 404 answered
            // the result is 404, but with 500 asked it stays 500.
            if (status_http == 0) status_http = resposta->estado();
        } else {
            registrar(L"recurso " + uri + L" sem resposta");
        }
    }
    if (desfecho.sem_resposta) {
        // The id is what Stop() or the next navigation needs to raise the missing end. The address
        // stays that of the previous page.
        sem_resposta_ = id;
        registrar(L"sem_resposta " + uri);
        return;
    }
    // UNKNOWN is the default and stands for no failure. The resource handlers have already been
    // asked by now, so a failing navigation still shows its request in the record.
    if (desfecho.falha != COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN) {
        registrar(L"falha " + uri + L" " + numero(desfecho.falha));
        auto fim = Microsoft::WRL::Make<FimNavegacao>(false, desfecho.falha, id);
        ao_concluir_.disparar(this, fim.Get());
        return;
    }
    // The engine ends the navigation with no document, and no status, before
    // it starts saving the file; the page stays as it was.
    if (desfecho.arquivo) {
        registrar(L"arquivo " + uri);
        auto fim = Microsoft::WRL::Make<FimNavegacao>(false, COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED, id);
        ao_concluir_.disparar(this, fim.Get());
        // Later, as the engine does it: after whatever the program did on the end.
        mais_tarde([self = reter(this), uri] { self->download_da_navegacao(uri); });
        return;
    }
    zoom_do_documento_novo();
    auto chegando = Microsoft::WRL::Make<ConteudoChegando>(id);
    ao_chegar_conteudo_.disparar(this, chegando.Get());
    // Set only once there is a document, so a cancelled, failed, unanswered or saved navigation
    // leaves get_Source() at the old page. Handlers of the content event above also still read the
    // old address.
    fonte_ = uri;
    registrar(L"documento " + uri);
    // Neither the response event nor the end is raised, since both come from concluir_documento().
    // The id is not put in sem_resposta_, so Stop() raises nothing for it either.
    if (desfecho.sem_fim) return;
    concluir_documento(uri, id, status_http, desfecho.motor_antigo);
}

void WebView::mensagem(const std::wstring& origem, const std::wstring& json, bool de_quadro) {
    // The program adds no frame handlers (ICoreWebView2Frame): the engine
    // hands a frame's message to nobody.
    const std::wstring onde = de_quadro ? L"quadro " : L"topo ";
    if (de_quadro) {
        registrar(L"mensagem " + onde + origem + L" entregue=0");
        return;
    }
    auto argumentos = Microsoft::WRL::Make<MensagemRecebida>(origem, json);
    ao_receber_mensagem_.disparar(this, argumentos.Get());
    // entregue tells whether a handler is registered once the event is over, not whether one
    // accepted the message.
    registrar(L"mensagem " + onde + origem + L" entregue=" + numero(!ao_receber_mensagem_.vazio()));
}

void WebView::janela_nova(const std::wstring& uri, bool do_usuario) {
    auto argumentos = Microsoft::WRL::Make<JanelaNovaPedida>(uri, do_usuario);
    ao_pedir_janela_.disparar(this, argumentos.Get());
    // Not handled, the engine would open a window of its own.
    registrar(L"janela_nova " + uri + L" tratada=" + numero(argumentos->tratada()) + L" janela=" +
              numero(argumentos->com_janela()));
}

void WebView::permissao(const std::wstring& origem, COREWEBVIEW2_PERMISSION_KIND tipo) {
    pedir_permissao(ao_pedir_permissao_, this, origem, tipo);
}

void WebView::dialogo(const std::wstring& origem, COREWEBVIEW2_SCRIPT_DIALOG_KIND tipo, const std::wstring& texto) {
    // With the engine's own dialogs on, no event: the dialog is shown.
    if (configuracoes_->dialogos_nativos()) {
        registrar(L"dialogo " + numero(tipo) + L" nativo");
        return;
    }
    // Reached only after the program has turned the native dialogs off. The answer recorded is
    // what the handlers left in the arguments, so with no handler it is their initial value.
    auto argumentos = Microsoft::WRL::Make<DialogoAbrindo>(origem, tipo, texto);
    ao_abrir_dialogo_.disparar(this, argumentos.Get());
    registrar(L"dialogo " + numero(tipo) + L" aceito=" + numero(argumentos->aceito()));
}

HRESULT Controlador::get_CoreWebView2(ICoreWebView2** coreWebView2) {
    if (!coreWebView2) return E_POINTER;
    return web_view_.CopyTo(coreWebView2);
}

HRESULT Controlador::put_Bounds(RECT bounds) {
    // The rectangle goes only into the record, as left, top, right, bottom; no size is kept and no
    // window is moved.
    registrar(L"ICoreWebView2Controller::put_Bounds " + numero(bounds.left) + L" " + numero(bounds.top) + L" " +
              numero(bounds.right) + L" " + numero(bounds.bottom));
    return S_OK;
}

HRESULT Controlador::put_IsVisible(BOOL isVisible) {
    registrar(L"ICoreWebView2Controller::put_IsVisible " + numero(isVisible));
    return S_OK;
}

HRESULT Controlador::put_DefaultBackgroundColor(COREWEBVIEW2_COLOR color) {
    registrar(L"ICoreWebView2Controller2::put_DefaultBackgroundColor " + numero(color.A) + L" " + numero(color.R) +
              L" " + numero(color.G) + L" " + numero(color.B));
    return S_OK;
}

HRESULT Controlador::Close() {
    // Closing is only recorded: the controller goes on holding its web view.
    registrar(L"ICoreWebView2Controller::Close");
    return S_OK;
}

HRESULT Ambiente::CreateCoreWebView2Controller(HWND parentWindow,
                                               ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
    registrar(L"ICoreWebView2Environment::CreateCoreWebView2Controller");
    // A call refused by any of these checks reports only through its return value; the handler is
    // not called later.
    if (!handler) return E_POINTER;
    if (!::IsWindow(parentWindow)) return E_INVALIDARG;
    if (navegador_encerrado(geracao_)) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    Microsoft::WRL::ComPtr<Controlador> controlador = Microsoft::WRL::Make<Controlador>();
    if (!controlador) return E_OUTOFMEMORY;
    // From now on the tests may drive this controller's page.
    obedecer(controlador->web_view());
    // The closure holds references to both handler and controller. Without the second, the
    // controller would be destroyed when this method returns, before the program could receive it;
    // a program that wants to keep it must take its own reference inside Invoke.
    mais_tarde([handler = reter(handler), controlador] { handler->Invoke(S_OK, controlador.Get()); });
    return S_OK;
}

HRESULT Ambiente::get_BrowserVersionString(LPWSTR* versionInfo) {
    if (!versionInfo) return E_POINTER;
    *versionInfo = copia_para_o_chamador(versao_);
    return *versionInfo ? S_OK : E_OUTOFMEMORY;
}

HRESULT Ambiente::CreateWebResourceResponse(IStream* content, int statusCode, LPCWSTR reasonPhrase, LPCWSTR headers,
                                            ICoreWebView2WebResourceResponse** response) {
    registrar(L"ICoreWebView2Environment::CreateWebResourceResponse " + numero(statusCode));
    if (!response) return E_POINTER;
    // A null phrase or header block becomes an empty string, because the response is built from
    // text that may not be null.
    auto resposta = Microsoft::WRL::Make<RespostaRecurso>(content, statusCode, reasonPhrase ? reasonPhrase : L"",
                                                          headers ? headers : L"");
    if (!resposta) return E_OUTOFMEMORY;
    // The caller gets a reference of its own, so the response outlives the local pointer.
    return resposta.CopyTo(response);
}

}  // namespace standin
