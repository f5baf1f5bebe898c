#include "platform/win32/downloads.h"

#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>
#include <wrl/client.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "platform/win32/com_callback.h"
#include "system/win32/util/texto_largo.h"

namespace quadrel::win32 {
namespace {

struct Downloads {
    platform::DownloadEvents events;
    // Armed by a navigation of the top-level document that the user started,
    // once; taken by the download it leads to; dropped by any other
    // navigation and by a document arriving instead.
    bool allowance = false;
    // The downloads under way, held until they end, by the token of their
    // state handler.
    std::map<std::int64_t, Microsoft::WRL::ComPtr<ICoreWebView2DownloadOperation>> under_way;
};

// The engine's own choice of file: its name is the suggested one (from the
// response's Content-Disposition or its address), the folder is dropped.
std::string suggested_name(ICoreWebView2DownloadStartingEventArgs* args) {
    LPWSTR path = nullptr;
    if (FAILED(args->get_ResultFilePath(&path))) return {};
    return utf8_de_largo(take_engine_text(path));
}

// Watches the operation until it is over; finished or failed is told once.
void follow(const std::shared_ptr<Downloads>& downloads, ICoreWebView2DownloadOperation* operation,
            const std::string& path) {
    std::weak_ptr<Downloads> weak = downloads;
    EventRegistrationToken token{};
    auto handler = callback<ICoreWebView2StateChangedEventHandler>(
        [weak, path](ICoreWebView2DownloadOperation* sender, IUnknown*) -> HRESULT {
            auto downloads = weak.lock();
            COREWEBVIEW2_DOWNLOAD_STATE state = COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
            if (!downloads || FAILED(sender->get_State(&state)) || state == COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS)
                return S_OK;
            // Kept alive by the call itself while this runs.
            Microsoft::WRL::ComPtr<ICoreWebView2DownloadOperation> keep(sender);
            for (auto it = downloads->under_way.begin(); it != downloads->under_way.end(); ++it)
                if (it->second.Get() == sender) {
                    EventRegistrationToken registered{it->first};
                    sender->remove_StateChanged(registered);
                    downloads->under_way.erase(it);
                    break;
                }
            if (state == COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED) {
                if (downloads->events.finished) downloads->events.finished(path);
            } else if (downloads->events.failed) {
                downloads->events.failed(path);
            }
            return S_OK;
        });
    if (!handler || FAILED(operation->add_StateChanged(handler.Get(), &token))) {
        // Unwatched, it would end untold: better refused now, its name given back.
        operation->Cancel();
        if (downloads->events.failed) downloads->events.failed(path);
        return;
    }
    downloads->under_way[token.value] = operation;
}

}  // namespace

HRESULT watch_downloads(ICoreWebView2* view, platform::DownloadEvents events, std::shared_ptr<void>& keep) {
    Microsoft::WRL::ComPtr<ICoreWebView2_4> view4;
    if (FAILED(view->QueryInterface(IID_PPV_ARGS(&view4)))) return S_OK;
    auto downloads = std::make_shared<Downloads>();
    downloads->events = std::move(events);
    keep = downloads;
    std::weak_ptr<Downloads> weak = downloads;
    EventRegistrationToken token{};

    // After the page's own watch, which may cancel the navigation first.
    HRESULT result = view->add_NavigationStarting(
        callback<ICoreWebView2NavigationStartingEventHandler>(
            [weak](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) -> HRESULT {
                auto downloads = weak.lock();
                if (!downloads) return S_OK;
                BOOL user = FALSE, redirected = FALSE, cancelled = FALSE;
                args->get_IsUserInitiated(&user);
                args->get_IsRedirected(&redirected);
                args->get_Cancel(&cancelled);
                // A redirection carries the user's navigation on: the
                // allowance it armed stays, and is not armed again.
                if (redirected && !cancelled) return S_OK;
                downloads->allowance = user && !cancelled;
                return S_OK;
            }).Get(),
        &token);
    if (FAILED(result)) return result;

    result = view->add_ContentLoading(
        callback<ICoreWebView2ContentLoadingEventHandler>(
            [weak](ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs*) -> HRESULT {
                if (auto downloads = weak.lock()) downloads->allowance = false;
                return S_OK;
            }).Get(),
        &token);
    if (FAILED(result)) return result;

    return view4->add_DownloadStarting(
        callback<ICoreWebView2DownloadStartingEventHandler>(
            [weak](ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) -> HRESULT {
                auto downloads = weak.lock();
                // Refused before it has a file, so nobody is told of it either.
                if (!downloads || !std::exchange(downloads->allowance, false)) return args->put_Cancel(TRUE);
                auto path = downloads->events.destination ? downloads->events.destination(suggested_name(args))
                                                          : std::nullopt;
                Microsoft::WRL::ComPtr<ICoreWebView2DownloadOperation> operation;
                if (!path || FAILED(args->get_DownloadOperation(&operation)) || !operation) {
                    if (path && downloads->events.failed) downloads->events.failed(*path);
                    return args->put_Cancel(TRUE);
                }
                // The host made the file empty to hold the name; the engine
                // writes the download in its place. No window of the engine's:
                // the host tells the user when it is over.
                if (FAILED(args->put_ResultFilePath(largo_de_utf8(*path).c_str()))) {
                    if (downloads->events.failed) downloads->events.failed(*path);
                    return args->put_Cancel(TRUE);
                }
                args->put_Handled(TRUE);
                follow(downloads, operation.Get(), *path);
                return S_OK;
            }).Get(),
        &token);
}

std::string user_download_folder() {
    wchar_t* path = nullptr;
    std::string folder;
    if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_Downloads, 0, nullptr, &path))) folder = utf8_de_largo(path);
    ::CoTaskMemFree(path);
    if (!folder.empty()) return folder;
    // Never the profile folder itself: its Downloads folder, made if missing.
    if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_Profile, 0, nullptr, &path))) folder = utf8_de_largo(path);
    ::CoTaskMemFree(path);
    if (folder.empty()) return folder;
    folder += "\\Downloads";
    ::CreateDirectoryW(largo_de_utf8(folder).c_str(), nullptr);
    return folder;
}

}  // namespace quadrel::win32
