#include "platform/win32/page_watch.h"

#include <wrl/client.h>

#include <map>
#include <memory>
#include <string>

#include "platform/win32/boot_page.h"
#include "platform/win32/com_callback.h"
#include "util/texto_largo.h"

namespace quadrel::win32 {
namespace {

struct Watch {
    platform::PageEvents events;
    // The address of each navigation under way, for its failure report.
    std::map<UINT64, std::string> under_way;
};

platform::Navigation describe(std::string url, platform::Navigation::Kind kind, bool user_gesture) {
    platform::Navigation navigation;
    navigation.local = is_boot_page(url);
    navigation.url = std::move(url);
    navigation.kind = kind;
    navigation.user_gesture = user_gesture;
    return navigation;
}

template <typename Args>
std::string uri_of(Args* args) {
    LPWSTR uri = nullptr;
    if (FAILED(args->get_Uri(&uri))) return {};
    return utf8_de_largo(take_engine_text(uri));
}

}  // namespace

HRESULT watch_page(ICoreWebView2* view, platform::PageEvents events) {
    auto watch = std::make_shared<Watch>(Watch{std::move(events), {}});
    EventRegistrationToken token{};
    using Kind = platform::Navigation::Kind;

    // The engine does not say how a navigation came about; one the user
    // started that no redirection carried on is taken as a clicked link.
    HRESULT result = view->add_NavigationStarting(
        callback<ICoreWebView2NavigationStartingEventHandler>(
            [watch](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) -> HRESULT {
                BOOL user = FALSE, redirected = FALSE;
                UINT64 id = 0;
                args->get_IsUserInitiated(&user);
                args->get_IsRedirected(&redirected);
                args->get_NavigationId(&id);
                std::string url = uri_of(args);
                watch->under_way[id] = url;
                const Kind kind = user && !redirected ? Kind::Clicked : Kind::PageMade;
                // No one to ask: the view goes where it is sent.
                const bool go = !watch->events.navigation ||
                                watch->events.navigation(describe(std::move(url), kind, user != FALSE));
                if (!go) args->put_Cancel(TRUE);
                return S_OK;
            }).Get(),
        &token);
    if (FAILED(result)) return result;

    result = view->add_NavigationCompleted(
        callback<ICoreWebView2NavigationCompletedEventHandler>(
            [watch](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) -> HRESULT {
                UINT64 id = 0;
                BOOL success = TRUE;
                COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
                args->get_NavigationId(&id);
                args->get_IsSuccess(&success);
                args->get_WebErrorStatus(&status);
                auto it = watch->under_way.find(id);
                const std::string url = it != watch->under_way.end() ? it->second : std::string();
                if (it != watch->under_way.end()) watch->under_way.erase(it);
                // A navigation refused above, or replaced by another, is no
                // failure of its address.
                if (success || status == COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED) return S_OK;
                if (watch->events.load_failed)
                    watch->events.load_failed({url, status == COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT});
                return S_OK;
            }).Get(),
        &token);
    if (FAILED(result)) return result;

    // target="_blank", window.open: handled with no window, so the page's
    // window.open gets null; the host hears of it once.
    result = view->add_NewWindowRequested(
        callback<ICoreWebView2NewWindowRequestedEventHandler>(
            [watch](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) -> HRESULT {
                args->put_Handled(TRUE);
                BOOL user = FALSE;
                args->get_IsUserInitiated(&user);
                if (watch->events.navigation)
                    (void)watch->events.navigation(describe(uri_of(args), Kind::NewWindow, user != FALSE));
                return S_OK;
            }).Get(),
        &token);
    if (FAILED(result)) return result;

    result = view->add_PermissionRequested(
        callback<ICoreWebView2PermissionRequestedEventHandler>(
            [](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) -> HRESULT {
                return args->put_State(COREWEBVIEW2_PERMISSION_STATE_DENY);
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
