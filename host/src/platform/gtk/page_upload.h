// The bridge's second way in, for large arguments: a fetch POST on a scheme
// of the host's own, which moves tens of MiB several times faster than a
// script message. Only the bridge's isolated relay can make an accepted
// request; it carries a per-window token that page scripts never see. Every
// other request (no Origin, another method, a no-cors post, an image or
// frame load, a synchronous request from the page) is answered 403 before
// any host code runs. Accepted calls go through the same attribution and the
// same permission check as script messages and get the same answers.
#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

#include "bridge/montagem_envio.h"
#include "platform/gtk/page_bridge.h"

namespace quadrel::gtk {

inline constexpr std::string_view UPLOAD_SCHEME = "quadrel-ponte";
inline constexpr std::string_view UPLOAD_URL = "quadrel-ponte://localhost/invoke";
inline constexpr std::string_view UPLOAD_TOKEN_HEADER = "X-Quadrel-Ponte";

// What a window's view needs for its upload requests to be accepted.
struct UploadEndpoint {
    std::string window_label;
    std::string token;
    PageCallSink sink;
    // Pieces of large arguments whose calls have not come yet.
    MontagemEnvios uploads = {};
};

// Whether a request may reach the bridge at all, from what the engine tells
// about it: the method, the URI, the Origin header and the token header
// (nullptr when missing), and the token of the view that made it.
bool upload_request_acceptable(std::string_view method, std::string_view uri, const char* origin,
                               const char* token, std::string_view expected_token);

// A fresh random token, hexadecimal.
std::string new_upload_token();

// Registers the scheme on the view's context (once per context) and ties the
// endpoint to the view for as long as the view lives.
void install_page_upload(WebKitWebView* view, UploadEndpoint endpoint);

}  // namespace quadrel::gtk
