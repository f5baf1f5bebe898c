/*
 * Plays the engine's downloads from the event that announces them to the end the test orders.
 * WebView raises DownloadStarting with an InicioDownload wrapped around a Download, and the
 * handlers may cancel it or move its destination. One that goes ahead is kept in a map under its
 * number, where terminar_download later finds it, has it write its file or break off, and records
 * the resulting state. Both ways of starting a download draw on the same counter.
 */
#include "webview_standin/downloads.h"

#include <windows.h>

#include <map>

#include "system/win32/util/texto_largo.h"
#include "webview_standin/objetos.h"
#include "webview_standin/registro.h"

namespace standin {
namespace {

// Every download begun, by its number in the record.
std::map<int, Microsoft::WRL::ComPtr<Download>> downloads;
// Raised before use, so the first number is 1.
int ultimo = 0;

// Where the engine would put it on its own: the profile's Downloads folder.
std::wstring destino_do_motor(const std::wstring& nome) {
    wchar_t perfil[MAX_PATH];
    const DWORD n = ::GetEnvironmentVariableW(L"USERPROFILE", perfil, MAX_PATH);
    // An unset variable gives 0 and one too long gives MAX_PATH or more; both fall back to the
    // public profile. The Downloads folder must already exist, since creating the file later does
    // not create folders.
    const std::wstring pasta = n > 0 && n < MAX_PATH ? std::wstring(perfil, n) : L"C:\\users\\Public";
    return pasta + L"\\Downloads\\" + nome;
}

}  // namespace

HRESULT Download::add_StateChanged(ICoreWebView2StateChangedEventHandler* h, EventRegistrationToken* t) {
    registrar(L"ICoreWebView2DownloadOperation::add_StateChanged");
    return ao_mudar_estado_.adicionar(h, t);
}
HRESULT Download::remove_StateChanged(EventRegistrationToken t) { return ao_mudar_estado_.remover(t); }

HRESULT Download::get_Uri(LPWSTR* uri) {
    if (!uri) return E_POINTER;
    *uri = copia_para_o_chamador(uri_);
    return *uri ? S_OK : E_OUTOFMEMORY;
}
// Tells the current destination, so after put_ResultFilePath it gives the program's choice rather
// than the engine's.
HRESULT Download::get_ResultFilePath(LPWSTR* caminho) {
    if (!caminho) return E_POINTER;
    *caminho = copia_para_o_chamador(destino_);
    return *caminho ? S_OK : E_OUTOFMEMORY;
}
HRESULT Download::get_State(COREWEBVIEW2_DOWNLOAD_STATE* estado) {
    if (!estado) return E_POINTER;
    *estado = estado_;
    return S_OK;
}
// Worked out from the state, not stored: each interruption, be it from the test, from Cancel or
// from a failed write, reads as a network failure.
HRESULT Download::get_InterruptReason(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON* motivo) {
    if (!motivo) return E_POINTER;
    *motivo = estado_ == COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED ? COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NETWORK_FAILED
                                                                 : COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE;
    return S_OK;
}
// Goes through terminar, so the program's own Cancel also raises StateChanged. On a download
// already ended it changes nothing and still returns S_OK.
HRESULT Download::Cancel() {
    registrar(L"ICoreWebView2DownloadOperation::Cancel");
    if (estado_ == COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS) terminar(true, {});
    return S_OK;
}

// The engine writes the whole file at its end (in place of whatever had the
// name) and says so; an interrupted download leaves the file as it was.
void Download::terminar(bool interrompido, const std::string& conteudo) {
    // A download ends once; a later call neither touches the file nor raises the event again.
    if (estado_ != COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS) return;
    if (!interrompido) {
        HANDLE arquivo = ::CreateFileW(destino_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
        // WriteFile needs somewhere to put the count when no OVERLAPPED is given, though the count
        // is not used.
        DWORD escrito = 0;
        const bool escreveu = arquivo != INVALID_HANDLE_VALUE &&
                              ::WriteFile(arquivo, conteudo.data(), static_cast<DWORD>(conteudo.size()), &escrito,
                                          nullptr);
        // Closed before the event is raised: the file was opened without sharing, so a handler
        // could not open it while this handle lasts.
        if (arquivo != INVALID_HANDLE_VALUE) ::CloseHandle(arquivo);
        // A file that cannot be created or written turns a requested completion into an
        // interruption. Empty content still completes and leaves an empty file.
        interrompido = !escreveu;
    }
    // Set before the handlers run, because the event carries no state and they have to ask for it
    // with get_State.
    estado_ = interrompido ? COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED : COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED;
    // The event has no arguments; the cast gives the null a pointer type from which disparar can
    // deduce its template parameter.
    ao_mudar_estado_.disparar(this, static_cast<IUnknown*>(nullptr));
}

HRESULT InicioDownload::get_DownloadOperation(ICoreWebView2DownloadOperation** operacao) {
    if (!operacao) return E_POINTER;
    // The handler gets its own reference and can keep the operation after the event to follow its
    // state.
    return download_.CopyTo(operacao);
}
HRESULT InicioDownload::get_Cancel(BOOL* valor) {
    if (!valor) return E_POINTER;
    *valor = cancelado_;
    return S_OK;
}
HRESULT InicioDownload::put_Cancel(BOOL valor) {
    cancelado_ = valor != FALSE;
    return S_OK;
}
// Left to the download, so the arguments and the operation cannot disagree about the path; the
// null check is done there too.
HRESULT InicioDownload::get_ResultFilePath(LPWSTR* caminho) { return download_->get_ResultFilePath(caminho); }
HRESULT InicioDownload::put_ResultFilePath(LPCWSTR caminho) {
    if (!caminho) return E_POINTER;
    registrar(std::wstring(L"ICoreWebView2DownloadStartingEventArgs::put_ResultFilePath ") + caminho);
    // Takes effect because the file is opened only in terminar, after the handlers have chosen.
    download_->escolher_destino(caminho);
    return S_OK;
}
HRESULT InicioDownload::get_Handled(BOOL* valor) {
    if (!valor) return E_POINTER;
    *valor = tratado_;
    return S_OK;
}
// Only noted for the record; it does not alter how the download goes on.
HRESULT InicioDownload::put_Handled(BOOL valor) {
    tratado_ = valor != FALSE;
    return S_OK;
}

HRESULT WebView::add_DownloadStarting(ICoreWebView2DownloadStartingEventHandler* h, EventRegistrationToken* t) {
    registrar(L"ICoreWebView2_4::add_DownloadStarting");
    return ao_iniciar_download_.adicionar(h, t);
}
HRESULT WebView::remove_DownloadStarting(EventRegistrationToken t) { return ao_iniciar_download_.remover(t); }

void WebView::download(const std::wstring& uri, const std::wstring& nome, bool de_quadro, bool do_usuario) {
    // The top-level document's navigation to the response comes first; a
    // frame's goes to the frame's own handlers, which the program has none of.
    // The engine ends that navigation as aborted before it raises the
    // download's own event.
    if (!de_quadro) {
        // One id for both events, so the program can match the end to the start.
        const UINT64 id = ++navegacoes_;
        auto inicio = Microsoft::WRL::Make<InicioNavegacao>(uri, do_usuario, false, id);
        ao_iniciar_.disparar(this, inicio.Get());
        const bool cancelada = inicio->cancelada();
        auto fim = Microsoft::WRL::Make<FimNavegacao>(
            false,
            cancelada ? COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED : COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED,
            id);
        ao_concluir_.disparar(this, fim.Get());
        // A cancelled navigation uses up no download number and raises no DownloadStarting.
        if (cancelada) {
            registrar(L"download " + uri + L" navegacao cancelada");
            return;
        }
    }
    // Taken before the handlers run, so a download they cancel still uses its number: if the first
    // is cancelled the next is 2, and ending 1 is recorded as unknown.
    const int n = ++ultimo;
    auto operacao = Microsoft::WRL::Make<Download>(uri, destino_do_motor(nome));
    auto argumentos = Microsoft::WRL::Make<InicioDownload>(operacao);
    ao_iniciar_download_.disparar(this, argumentos.Get());
    // Written after the handlers have run, so the destination shown is the one they chose.
    registrar(L"download " + std::to_wstring(n) + L" " + uri + L" cancelado=" +
              std::to_wstring(argumentos->cancelado()) + L" tratado=" + std::to_wstring(argumentos->tratado()) +
              L" destino=" + operacao->destino());
    if (!argumentos->cancelado()) downloads[n] = operacao;
}

// A navigation's answer turned file: the engine raises the download once the
// navigation has ended as aborted, with the name the address gives.
void WebView::download_da_navegacao(const std::wstring& uri) {
    // The name is what follows the last slash: in "/a/b.pdf" that slash is at 2 and the text from
    // 3 on is "b.pdf". With no slash the whole address serves as the name.
    const auto barra = uri.find_last_of(L'/');
    auto operacao = Microsoft::WRL::Make<Download>(uri, destino_do_motor(barra == std::wstring::npos ? uri : uri.substr(barra + 1)));
    auto argumentos = Microsoft::WRL::Make<InicioDownload>(operacao);
    ao_iniciar_download_.disparar(this, argumentos.Get());
    registrar(L"download " + uri + L" cancelado=" + std::to_wstring(argumentos->cancelado()));
    // Here a number is taken only for a download that goes ahead, unlike in WebView::download.
    if (!argumentos->cancelado()) downloads[++ultimo] = operacao;
}

// An unknown number is recorded and otherwise ignored. An ended download stays in the map, so
// ending it again just records its unchanged state.
void terminar_download(int n, bool interrompido, const std::string& conteudo) {
    auto it = downloads.find(n);
    if (it == downloads.end()) {
        registrar(L"fim_download " + std::to_wstring(n) + L" desconhecido");
        return;
    }
    it->second->terminar(interrompido, conteudo);
    COREWEBVIEW2_DOWNLOAD_STATE estado{};
    // Read back instead of assumed from the request, since a failed write ends as interrupted even
    // when completion was asked for.
    it->second->get_State(&estado);
    registrar(L"fim_download " + std::to_wstring(n) + L" " + std::to_wstring(estado));
}

}  // namespace standin
