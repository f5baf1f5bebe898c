#include "platform/win32/document_answer.h"

#include <wrl/client.h>

#include <string_view>

#include "platform/win32/boot_scheme.h"

namespace quadrel::win32 {
namespace {

// The engine writes the host's "http://host:port" with its path's slash.
bool same_address(const std::string& requested, std::string_view uri) {
    if (requested.empty()) return false;
    return uri == requested || (uri.size() == requested.size() + 1 && uri.starts_with(requested) && uri.back() == '/');
}

// A reload or a step in the history is the user's or the window's, never a
// link: what the engine says, where it says it (newer runtimes).
bool reload_or_history(ICoreWebView2NavigationStartingEventArgs* args) {
    Microsoft::WRL::ComPtr<ICoreWebView2NavigationStartingEventArgs3> args3;
    COREWEBVIEW2_NAVIGATION_KIND kind = COREWEBVIEW2_NAVIGATION_KIND_NEW_DOCUMENT;
    if (FAILED(args->QueryInterface(IID_PPV_ARGS(&args3))) || FAILED(args3->get_NavigationKind(&kind))) return false;
    return kind == COREWEBVIEW2_NAVIGATION_KIND_RELOAD || kind == COREWEBVIEW2_NAVIGATION_KIND_BACK_OR_FORWARD;
}

// nullopt when the engine does not say (older runtimes); 0 when the load had
// no HTTP answer (unreachable, refused, turned into a download).
std::optional<int> http_status(ICoreWebView2NavigationCompletedEventArgs* args) {
    Microsoft::WRL::ComPtr<ICoreWebView2NavigationCompletedEventArgs2> args2;
    int status = 0;
    if (FAILED(args->QueryInterface(IID_PPV_ARGS(&args2))) || FAILED(args2->get_HttpStatusCode(&status)))
        return std::nullopt;
    return status;
}

}  // namespace

bool DocumentWatch::starting(ICoreWebView2NavigationStartingEventArgs* args, UINT64 id, const std::string& url,
                             bool redirected) {
    if (!redirected || id != load_.id) {
        // The boot page is the host's own answer, never the service's.
        const bool boot_page = is_boot_page(url);
        const bool window_load = !boot_page && (same_address(requested_, url) || reload_or_history(args));
        requested_.clear();
        load_ = Load{id, url, url, window_load, 0, std::nullopt};
        // The host's own boot page may come before the download it follows.
        if (!boot_page) ended_window_load_.clear();
        return true;
    }
    load_.url = url;
    load_.noted_status = 0;
    if (!load_.window_load || !answer_) return true;
    // Caught before the engine follows it: a captive portal's page, or its
    // file, never reaches the window. A redirection within the service, or
    // the page's own way elsewhere, goes on.
    platform::DocumentAnswer answer;
    answer.url = url;
    answer.started_at = load_.started_at;
    answer.window_load = true;
    if (answer_(answer)) return true;
    load_.refused = std::move(answer);
    return false;
}

bool DocumentWatch::completed(ICoreWebView2NavigationCompletedEventArgs* args, UINT64 id) {
    if (id != load_.id) return false;
    if (load_.refused) {
        refuse_later(std::move(*load_.refused));
        load_.refused.reset();
        return true;
    }
    // The engine ends a load whose answer became a file so, before it starts
    // saving it: the user's file leaves the page where it was; the host's own
    // load is a failure, and the file it would be is refused.
    COREWEBVIEW2_WEB_ERROR_STATUS error = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
    BOOL success = FALSE;
    args->get_IsSuccess(&success);
    args->get_WebErrorStatus(&error);
    const bool no_document = !success && error == COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED;
    const int status = no_document ? 0 : http_status(args).value_or(load_.noted_status);
    if (status == 0) {
        if (load_.window_load) ended_window_load_ = load_.url;
        return no_document && !load_.window_load;
    }
    // The engine reports a server's error page as a failure or as a success
    // depending on its status and its version; either way it is a document,
    // and the host decides.
    if (is_boot_page(load_.url) || !answer_) return true;
    platform::DocumentAnswer answer;
    answer.url = load_.url;
    answer.started_at = load_.started_at;
    answer.status = status;
    answer.window_load = load_.window_load;
    if (!answer_(answer)) refuse_later(std::move(answer));
    return true;
}

void DocumentWatch::response_received(const std::string& url, int status) {
    // A redirection's own answer (3xx) is the engine's to follow.
    if (load_.id != 0 && url == load_.url && (status < 300 || status >= 400)) load_.noted_status = status;
}

bool DocumentWatch::download_refused(const std::string& url) {
    // The engine ends the load first (its completion above, a failure the
    // host already answered with its boot page), then starts the download.
    if (ended_window_load_.empty() || url != ended_window_load_) return false;
    ended_window_load_.clear();
    if (!answer_) return false;
    platform::DocumentAnswer answer;
    answer.url = url;
    answer.started_at = load_.started_at;
    answer.download = true;
    answer.window_load = true;
    return !answer_(answer);
}

void DocumentWatch::refuse_later(platform::DocumentAnswer answer) {
    if (!refused_) return;
    refusal_timer_.start(std::chrono::milliseconds(0), [this, answer = std::move(answer)] { refused_(answer); });
}

}  // namespace quadrel::win32
