#include "platform/win32/page_watch.h"

#include <wrl/client.h>

#include <map>
#include <set>
#include <memory>
#include <optional>
#include <string>

#include "platform/win32/boot_scheme.h"
#include "platform/win32/com_callback.h"
#include "platform/win32/document_answer.h"
#include "platform/win32/main_timer.h"
#include "system/win32/util/texto_largo.h"

namespace quadrel::win32 {
namespace {

struct Watch {
    Microsoft::WRL::ComPtr<ICoreWebView2> view;  // dropped when the view's owner closes it
    platform::PageEvents events;
    // The address of each navigation under way, for its failure report.
    std::map<UINT64, std::string> under_way;
    // Of those, the ones the user started whose document has not arrived.
    std::set<UINT64> users_awaiting;
    // Armed while a navigation waits for its document's first bytes.
    MainTimer answer_timer;
    UINT64 waiting = 0;
    // The answers of the top-level loads, for the host's document rule.
    std::optional<DocumentWatch> document;

    void arm(UINT64 navigation);
    void answer_late();
};

void Watch::arm(UINT64 navigation) {
    answer_timer.stop();
    waiting = navigation;
    if (events.answer_limit.count() > 0) answer_timer.start(events.answer_limit, [this] { answer_late(); });
}

// The engine itself would wait for ever on a server that accepts and never
// answers: past the limit the load is stopped and reported as timed out.
void Watch::answer_late() {
    auto it = under_way.find(waiting);
    const std::string url = it != under_way.end() ? it->second : std::string();
    if (it != under_way.end()) under_way.erase(it);
    users_awaiting.erase(waiting);
    // Ends the request, so the server's connection is not held either; the
    // engine reports that as cancelled, which is no failure of its own.
    if (view) view->Stop();
    if (events.load_failed) events.load_failed({url, true});
}

// NavigationStarting and NewWindowRequested are the top-level document's;
// a frame's own navigations come as FrameNavigationStarting, which the host
// does not take (they stay in their frame).
platform::Navigation describe(ICoreWebView2* view, std::string url, platform::Navigation::Kind kind,
                              bool user_gesture) {
    platform::Navigation navigation;
    navigation.local = is_boot_page(url);
    navigation.url = std::move(url);
    navigation.kind = kind;
    navigation.user_gesture = user_gesture;
    navigation.main_frame = true;
    LPWSTR source = nullptr;
    if (view && SUCCEEDED(view->get_Source(&source))) navigation.page_url = utf8_de_largo(take_engine_text(source));
    navigation.page_local = is_boot_page(navigation.page_url);
    return navigation;
}

template <typename Args>
std::string uri_of(Args* args) {
    LPWSTR uri = nullptr;
    if (FAILED(args->get_Uri(&uri))) return {};
    return utf8_de_largo(take_engine_text(uri));
}

// The file a load of the host's own turned into is not saved: the host has
// gone back to its boot page instead. A file the user asked for is left to
// the engine and to whoever else takes downloads. An engine without the
// event only goes without the check.
void refuse_window_load_files(ICoreWebView2* view, std::weak_ptr<Watch> weak) {
    Microsoft::WRL::ComPtr<ICoreWebView2_4> view4;
    if (FAILED(view->QueryInterface(IID_PPV_ARGS(&view4)))) return;
    EventRegistrationToken token{};
    (void)view4->add_DownloadStarting(
        callback<ICoreWebView2DownloadStartingEventHandler>(
            [weak](ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) -> HRESULT {
                auto watch = weak.lock();
                Microsoft::WRL::ComPtr<ICoreWebView2DownloadOperation> operation;
                LPWSTR uri = nullptr;
                if (!watch || FAILED(args->get_DownloadOperation(&operation)) || !operation ||
                    FAILED(operation->get_Uri(&uri)))
                    return S_OK;
                if (watch->document->download_refused(utf8_de_largo(take_engine_text(uri)))) {
                    args->put_Cancel(TRUE);
                    args->put_Handled(TRUE);
                }
                return S_OK;
            }).Get(),
        &token);
}

// Every response of the view, for the document's status where the
// engine's completion does not tell it. An engine without the event goes
// without: its error pages then stay as the server sent them.
void note_document_responses(ICoreWebView2* view, std::weak_ptr<Watch> weak) {
    Microsoft::WRL::ComPtr<ICoreWebView2_2> view2;
    if (FAILED(view->QueryInterface(IID_PPV_ARGS(&view2)))) return;
    EventRegistrationToken token{};
    (void)view2->add_WebResourceResponseReceived(
        callback<ICoreWebView2WebResourceResponseReceivedEventHandler>(
            [weak](ICoreWebView2*, ICoreWebView2WebResourceResponseReceivedEventArgs* args) -> HRESULT {
                auto watch = weak.lock();
                Microsoft::WRL::ComPtr<ICoreWebView2WebResourceRequest> request;
                Microsoft::WRL::ComPtr<ICoreWebView2WebResourceResponseView> response;
                LPWSTR uri = nullptr;
                int status = 0;
                if (!watch || FAILED(args->get_Request(&request)) || !request || FAILED(request->get_Uri(&uri)))
                    return S_OK;
                const std::string url = utf8_de_largo(take_engine_text(uri));
                if (SUCCEEDED(args->get_Response(&response)) && response && SUCCEEDED(response->get_StatusCode(&status)))
                    watch->document->response_received(url, status);
                return S_OK;
            }).Get(),
        &token);
}

}  // namespace

void note_load_requested(const std::shared_ptr<void>& keep, const std::string& url) {
    if (keep) static_cast<Watch*>(keep.get())->document->note_requested(url);
}

HRESULT watch_page(ICoreWebView2* view, platform::PageEvents events, std::shared_ptr<void>& keep) {
    // Held by the view's owner; the handlers, which the view holds, only
    // point at it.
    auto watch = std::make_shared<Watch>();
    watch->view = view;
    watch->events = std::move(events);
    watch->document.emplace(watch->events);
    keep = watch;
    std::weak_ptr<Watch> weak = watch;
    EventRegistrationToken token{};
    using Kind = platform::Navigation::Kind;

    // The engine does not say how a navigation came about; one the user
    // started that no redirection carried on is taken as a clicked link.
    HRESULT result = view->add_NavigationStarting(
        callback<ICoreWebView2NavigationStartingEventHandler>(
            [weak](ICoreWebView2* sender, ICoreWebView2NavigationStartingEventArgs* args) -> HRESULT {
                auto watch = weak.lock();
                if (!watch) return S_OK;
                BOOL user = FALSE, redirected = FALSE;
                UINT64 id = 0;
                args->get_IsUserInitiated(&user);
                args->get_IsRedirected(&redirected);
                args->get_NavigationId(&id);
                std::string url = uri_of(args);
                watch->under_way[id] = url;
                if (user && !redirected) watch->users_awaiting.insert(id);
                const Kind kind = user && !redirected ? Kind::Clicked : Kind::PageMade;
                // No one to ask: the view goes where it is sent.
                const bool go = !watch->events.navigation ||
                                watch->events.navigation(describe(sender, std::move(url), kind, user != FALSE));
                if (!go || !watch->document->starting(args, id, watch->under_way[id], redirected != FALSE)) {
                    args->put_Cancel(TRUE);
                    return S_OK;
                }
                // A redirection's target gets the whole time again.
                watch->arm(id);
                return S_OK;
            }).Get(),
        &token);
    if (FAILED(result)) return result;

    // The document is arriving: how long it takes to finish is the page's
    // business (a slow image must not end it).
    result = view->add_ContentLoading(
        callback<ICoreWebView2ContentLoadingEventHandler>(
            [weak](ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs* args) -> HRESULT {
                auto watch = weak.lock();
                if (!watch) return S_OK;
                watch->answer_timer.stop();
                UINT64 id = 0;
                if (SUCCEEDED(args->get_NavigationId(&id))) watch->users_awaiting.erase(id);
                return S_OK;
            }).Get(),
        &token);
    if (FAILED(result)) return result;

    result = view->add_NavigationCompleted(
        callback<ICoreWebView2NavigationCompletedEventHandler>(
            [weak](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) -> HRESULT {
                auto watch = weak.lock();
                if (!watch) return S_OK;
                UINT64 id = 0;
                BOOL success = TRUE;
                COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
                args->get_NavigationId(&id);
                args->get_IsSuccess(&success);
                args->get_WebErrorStatus(&status);
                if (id == watch->waiting) watch->answer_timer.stop();
                auto it = watch->under_way.find(id);
                // Gone already: given up above, and reported then.
                if (it == watch->under_way.end()) return S_OK;
                const std::string url = it->second;
                watch->under_way.erase(it);
                const bool user_awaiting = watch->users_awaiting.erase(id) > 0;
                // A navigation refused above, or replaced by another, is no
                // failure of its address; nor is a server's answer.
                if (watch->document->completed(args, id) || success) return S_OK;
                if (status == COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED) return S_OK;
                // The engine ends a navigation whose response is a download
                // so, before it raises DownloadStarting (downloads.cpp): the
                // page the user clicked in stays, as it does for a download.
                if (status == COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED && user_awaiting) return S_OK;
                if (watch->events.load_failed)
                    watch->events.load_failed({url, status == COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT});
                return S_OK;
            }).Get(),
        &token);
    if (FAILED(result)) return result;
    refuse_window_load_files(view, weak);
    note_document_responses(view, weak);

    // The page's process ended (crash, kill): the host is told with the
    // address it showed. A frame's process or a helper's is not the page.
    result = view->add_ProcessFailed(
        callback<ICoreWebView2ProcessFailedEventHandler>(
            [weak](ICoreWebView2* sender, ICoreWebView2ProcessFailedEventArgs* args) -> HRESULT {
                auto watch = weak.lock();
                COREWEBVIEW2_PROCESS_FAILED_KIND kind = COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED;
                args->get_ProcessFailedKind(&kind);
                if (!watch || kind != COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED) return S_OK;
                watch->answer_timer.stop();
                LPWSTR source = nullptr;
                std::string url;
                if (SUCCEEDED(sender->get_Source(&source))) url = utf8_de_largo(take_engine_text(source));
                if (watch->events.page_ended) watch->events.page_ended(url);
                return S_OK;
            }).Get(),
        &token);
    if (FAILED(result)) return result;

    // target="_blank", window.open: handled with no window, so the page's
    // window.open gets null; the host hears of it once.
    result = view->add_NewWindowRequested(
        callback<ICoreWebView2NewWindowRequestedEventHandler>(
            [weak](ICoreWebView2* sender, ICoreWebView2NewWindowRequestedEventArgs* args) -> HRESULT {
                args->put_Handled(TRUE);
                auto watch = weak.lock();
                BOOL user = FALSE;
                args->get_IsUserInitiated(&user);
                // Handled above: no window is made, so only the side effects
                // of the decision (a link handed out) count.
                if (watch && watch->events.navigation)
                    (void)watch->events.navigation(describe(sender, uri_of(args), Kind::NewWindow, user != FALSE));
                return S_OK;
            }).Get(),
        &token);
    if (FAILED(result)) return result;

    // With the engine's own dialogs off, a dialog not accepted is an alert
    // dismissed, a confirm or prompt declined; leaving a page is always
    // allowed.
    return view->add_ScriptDialogOpening(
        callback<ICoreWebView2ScriptDialogOpeningEventHandler>(
            [](ICoreWebView2*, ICoreWebView2ScriptDialogOpeningEventArgs* args) -> HRESULT {
                COREWEBVIEW2_SCRIPT_DIALOG_KIND kind = COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT;
                args->get_Kind(&kind);
                if (kind == COREWEBVIEW2_SCRIPT_DIALOG_KIND_BEFOREUNLOAD) args->Accept();
                return S_OK;
            }).Get(),
        &token);
}

}  // namespace quadrel::win32
