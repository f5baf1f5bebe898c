#include "platform/win32/media_permission.h"

#include <wrl/client.h>

#include <memory>
#include <string>
#include <utility>

#include "platform/win32/com_callback.h"
#include "system/win32/util/texto_largo.h"

namespace quadrel::win32 {
namespace {

using Microsoft::WRL::ComPtr;

// One request held open by its deferral until the host answers; one whose
// answer is dropped unanswered (the view gone first) is refused.
class Pending {
public:
    Pending(ComPtr<ICoreWebView2PermissionRequestedEventArgs> args, ComPtr<ICoreWebView2Deferral> deferral)
        : args_(std::move(args)), deferral_(std::move(deferral)) {}
    Pending(const Pending&) = delete;
    Pending& operator=(const Pending&) = delete;
    ~Pending() { settle(false); }

    void settle(bool allowed) {
        if (!args_) return;
        args_->put_State(allowed ? COREWEBVIEW2_PERMISSION_STATE_ALLOW : COREWEBVIEW2_PERMISSION_STATE_DENY);
        if (deferral_) deferral_->Complete();
        args_.Reset();
        deferral_.Reset();
    }

private:
    ComPtr<ICoreWebView2PermissionRequestedEventArgs> args_;
    ComPtr<ICoreWebView2Deferral> deferral_;
};

// The engine would otherwise keep the answer in the profile, for every
// later run; one without the setting keeps nothing of it anyway.
void not_in_profile(ICoreWebView2PermissionRequestedEventArgs* args) {
    ComPtr<ICoreWebView2PermissionRequestedEventArgs3> args3;
    if (SUCCEEDED(args->QueryInterface(IID_PPV_ARGS(&args3)))) args3->put_SavesInProfile(FALSE);
}

std::string text_of(ICoreWebView2* view, ICoreWebView2PermissionRequestedEventArgs* args, bool page) {
    LPWSTR text = nullptr;
    const HRESULT got = page ? view->get_Source(&text) : args->get_Uri(&text);
    return SUCCEEDED(got) ? utf8_de_largo(take_engine_text(text)) : std::string();
}

}  // namespace

HRESULT answer_permission_requests(ICoreWebView2* view, MediaRequested media_requested) {
    auto handler = std::make_shared<MediaRequested>(std::move(media_requested));
    EventRegistrationToken token{};
    return view->add_PermissionRequested(
        callback<ICoreWebView2PermissionRequestedEventHandler>(
            [handler](ICoreWebView2* sender, ICoreWebView2PermissionRequestedEventArgs* args) -> HRESULT {
                not_in_profile(args);
                COREWEBVIEW2_PERMISSION_KIND kind = COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION;
                args->get_PermissionKind(&kind);
                const bool camera = kind == COREWEBVIEW2_PERMISSION_KIND_CAMERA;
                const bool microphone = kind == COREWEBVIEW2_PERMISSION_KIND_MICROPHONE;
                if (!*handler || !(camera || microphone))
                    return args->put_State(COREWEBVIEW2_PERMISSION_STATE_DENY);
                // The engine asks once per device, each with the address of
                // the document (top-level or frame) that asks.
                platform::MediaRequest request;
                request.url = text_of(sender, args, false);
                request.page_url = text_of(sender, args, true);
                request.camera = camera;
                request.microphone = microphone;
                ComPtr<ICoreWebView2Deferral> deferral;
                if (FAILED(args->GetDeferral(&deferral))) return args->put_State(COREWEBVIEW2_PERMISSION_STATE_DENY);
                auto pending = std::make_shared<Pending>(ComPtr<ICoreWebView2PermissionRequestedEventArgs>(args),
                                                         std::move(deferral));
                (*handler)(request, [pending](bool allowed) { pending->settle(allowed); });
                return S_OK;
            }).Get(),
        &token);
}

}  // namespace quadrel::win32
