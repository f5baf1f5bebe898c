/*
 * Routes a web view's permission signal to a host callback and carries the answer back to the
 * engine, possibly long after the signal has returned. The view owns the callback, and each
 * request passed on is kept alive by the answer function that goes with it. Every path through the
 * signal handler returns TRUE, so the engine's default handling never runs.
 */
#include "platform/gtk/media_permission.h"

#include <memory>
#include <utility>

#include "platform/gtk/capture_devices.h"
#include "platform/gtk/gobject_ptr.h"

namespace quadrel::gtk {
namespace {

constexpr const char* HANDLER_KEY = "quadrel-media-requests";

using MediaRequested = std::function<void(const platform::MediaRequest&, platform::MediaAnswer)>;

// The host's answer settles the engine's request; a request whose answer is
// dropped unanswered is refused by the engine as it is released.
platform::MediaAnswer settling(WebKitPermissionRequest* request) {
    // The signal only lends the request, so a reference is taken for an answer that may come
    // later. Copies of the returned function share that one reference, and the last copy to go
    // drops it.
    auto held = std::make_shared<GObjectPtr<WebKitPermissionRequest>>(
        GObjectPtr<WebKitPermissionRequest>(WEBKIT_PERMISSION_REQUEST(g_object_ref(request))));
    return [held](bool allowed) {
        if (allowed) webkit_permission_request_allow(held->get());
        else webkit_permission_request_deny(held->get());
    };
}

gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer data) {
    const auto& media_requested = *static_cast<MediaRequested*>(data);
    // The engine names no frame: the request is the shown document's.
    const char* uri = webkit_web_view_get_uri(view);
    platform::MediaRequest media;
    media.url = uri ? uri : "";
    media.page_url = media.url;
    if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
        auto* devices = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
        // Screen capture is not offered; a camera request never widens to it.
        if (!media_requested || webkit_user_media_permission_is_for_display_device(devices)) {
            webkit_permission_request_deny(request);
            return TRUE;
        }
        // Both flags can be set: a page asking for camera and microphone together reaches the host
        // as one request, with one answer for both.
        media.camera = webkit_user_media_permission_is_for_video_device(devices) != FALSE;
        media.microphone = webkit_user_media_permission_is_for_audio_device(devices) != FALSE;
        media_requested(media, settling(request));
        return TRUE;
    }
    // With an empty callback this test fails and the request falls through to the refusal below.
    if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request) && media_requested) {
        media.kind = platform::MediaRequest::Kind::DeviceNames;
        media_requested(media, settling(request));
        return TRUE;
    }
    webkit_permission_request_deny(request);
    return TRUE;
}

}  // namespace

void answer_permission_requests(WebKitWebView* view, MediaRequested media_requested) {
    if (simulated_capture_devices())
        webkit_settings_set_enable_mock_capture_devices(webkit_web_view_get_settings(view), TRUE);
    auto* handler = new MediaRequested(std::move(media_requested));
    // Tied to the view, the callback outlives every signal the view emits. Call this once per
    // view: setting the key again deletes the earlier callback while its signal connection still
    // points to it.
    g_object_set_data_full(G_OBJECT(view), HANDLER_KEY, handler,
                           [](gpointer p) { delete static_cast<MediaRequested*>(p); });
    g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), handler);
}

}  // namespace quadrel::gtk
