// The answer each top-level load of a window's page got, as the engine
// reports it, handed to the host's document rule (PageEvents document_answer
// and document_refused): the load's status once it has completed, and, for a
// load the host itself asked for, a redirection to another origin, caught
// before the engine follows it, and the file it turned into.
//
// The engine does not say who asked for a load: the host's own navigations
// are marked here when asked for (note_requested), and reloads and history
// are told by the engine's navigation kind where it reports one.
#pragma once

#include <optional>
#include <string>

#include "platform/platform.h"
#include "platform/win32/main_timer.h"
#include "platform/win32/webview2_sdk.h"

namespace quadrel::win32 {

class DocumentWatch {
public:
    explicit DocumentWatch(const platform::PageEvents& events)
        : answer_(events.document_answer), refused_(events.document_refused) {}

    // The host is about to navigate the view to url.
    void note_requested(std::string url) { requested_ = std::move(url); }

    // NavigationStarting of the top-level document, once the host has let it
    // go; false: the navigation is to be cancelled (the refusal is told once
    // its cancellation has completed).
    bool starting(ICoreWebView2NavigationStartingEventArgs* args, UINT64 id, const std::string& url, bool redirected);

    // NavigationCompleted of the top-level document. true: the load got an
    // answer of its server (whatever the engine calls it) or was refused
    // above, and is no failure of its address.
    bool completed(ICoreWebView2NavigationCompletedEventArgs* args, UINT64 id);

    // The response to a request of the view's: the status of the load's
    // document where the engine's completion does not carry it (older
    // runtimes).
    void response_received(const std::string& url, int status);

    // A download the engine is about to start: true when it is what a load of
    // the host's own turned into, which is to be cancelled (the host has gone
    // back to its boot page instead).
    bool download_refused(const std::string& url);

private:
    struct Load {
        UINT64 id = 0;
        std::string started_at;  // the address the load began with
        std::string url;         // where its redirections have led so far
        bool window_load = false;
        int noted_status = 0;  // the response for `url`, where it came
        std::optional<platform::DocumentAnswer> refused;
    };

    void refuse_later(platform::DocumentAnswer answer);

    std::function<bool(const platform::DocumentAnswer&)> answer_;
    std::function<void(const platform::DocumentAnswer&)> refused_;
    std::string requested_;
    Load load_;
    // The last load of the host's own that ended without a document, for the
    // download the engine starts after it.
    std::string ended_window_load_;
    // Told once this turn of the loop is over, after the view's own handlers
    // of the same completion.
    MainTimer refusal_timer_;
};

}  // namespace quadrel::win32
