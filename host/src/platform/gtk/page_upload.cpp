#include "platform/gtk/page_upload.h"

#include <libsoup/soup.h>
#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <memory>

#include <nlohmann/json.hpp>

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/main_thread.h"
#include "platform/gtk/page_origin.h"

namespace quadrel::gtk {
namespace {

constexpr const char* ENDPOINT_KEY = "quadrel-upload-endpoint";
constexpr const char* REGISTERED_KEY = "quadrel-upload-scheme";
constexpr const char* REFUSED = "Chamada recusada.";
constexpr const char* MALFORMED = "Chamada malformada.";
// Far above any argument the commands take; a larger body is refused
// rather than read into memory.
constexpr std::size_t MAX_BODY = 512u * 1024 * 1024;

std::string json_text(std::string_view text) {
    return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void finish(WebKitURISchemeRequest* request, guint status, const std::string& origin, std::string body) {
    auto* bytes = g_bytes_new(body.data(), body.size());
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
    g_bytes_unref(bytes);
    GObjectPtr<WebKitURISchemeResponse> response(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(body.size())));
    webkit_uri_scheme_response_set_status(response.get(), status, status == 200 ? "OK" : "Forbidden");
    webkit_uri_scheme_response_set_content_type(response.get(), "application/json; charset=utf-8");
    // The origin was checked before it is echoed; without it the page could
    // not read the answer of its own cross-scheme request.
    if (!origin.empty()) {
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        soup_message_headers_append(headers, "Access-Control-Allow-Origin", origin.c_str());
        soup_message_headers_append(headers, "Cache-Control", "no-store");
        webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
    }
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// Settles one upload request exactly once, on the main thread; dropped
// unsettled, it rejects, as a script-message reply does.
class UploadReply final : public platform::Reply {
public:
    UploadReply(WebKitURISchemeRequest* request, std::string origin)
        : request_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))), origin_(std::move(origin)) {}
    ~UploadReply() override {
        if (!settled_.exchange(true)) settle("{\"ok\":false,\"error\":" + json_text("O host não respondeu a esta chamada.") + "}");
        else if (request_) g_object_unref(request_);
    }
    void resolve(std::string value_json) override {
        if (!settled_.exchange(true)) settle("{\"ok\":true,\"value\":" + value_json + "}");
    }
    void reject(std::string message) override {
        if (!settled_.exchange(true)) settle("{\"ok\":false,\"error\":" + json_text(message) + "}");
    }

private:
    void settle(std::string body) {
        WebKitURISchemeRequest* request = request_;
        request_ = nullptr;
        auto deliver = [request, origin = origin_, body = std::move(body)]() mutable {
            finish(request, 200, origin, std::move(body));
            g_object_unref(request);
        };
        if (on_main_thread()) deliver();
        else post_to_main(std::move(deliver));
    }

    WebKitURISchemeRequest* request_;
    std::string origin_;
    std::atomic<bool> settled_{false};
};

// The engine hands the body over whole; when its stream can tell its
// length, the body is read into one buffer of the right size.
std::size_t body_size(GInputStream* stream) {
    if (!stream || !G_IS_SEEKABLE(stream) || !g_seekable_can_seek(G_SEEKABLE(stream))) return 0;
    const goffset start = g_seekable_tell(G_SEEKABLE(stream));
    if (!g_seekable_seek(G_SEEKABLE(stream), 0, G_SEEK_END, nullptr, nullptr)) return 0;
    const goffset end = g_seekable_tell(G_SEEKABLE(stream));
    if (!g_seekable_seek(G_SEEKABLE(stream), start, G_SEEK_SET, nullptr, nullptr)) return 0;
    return end > start ? static_cast<std::size_t>(std::min<goffset>(end - start, MAX_BODY + 1)) : 0;
}

// Reads the whole body; expected is the declared length (0: unknown), read
// into one buffer of that size when it is given.
bool read_body(GInputStream* stream, std::size_t expected, std::string* out) {
    if (!stream || expected > MAX_BODY) return false;
    out->resize(std::max<std::size_t>(expected + 1, 64 * 1024));
    std::size_t used = 0;
    for (;;) {
        if (used == out->size()) {
            if (out->size() >= MAX_BODY) return false;
            out->resize(std::min(out->size() * 2, MAX_BODY));
        }
        gssize n = g_input_stream_read(stream, out->data() + used, out->size() - used, nullptr, nullptr);
        if (n < 0) return false;
        if (n == 0) break;
        used += static_cast<std::size_t>(n);
    }
    out->resize(used);
    return true;
}

void serve(WebKitURISchemeRequest* request, gpointer) {
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    const char* origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
    const char* token = headers ? soup_message_headers_get_one(headers, std::string(UPLOAD_TOKEN_HEADER).c_str())
                                : nullptr;
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    auto* endpoint = view ? static_cast<UploadEndpoint*>(g_object_get_data(G_OBJECT(view), ENDPOINT_KEY)) : nullptr;
    const std::string echoed = origin ? origin : "";

    if (!endpoint || !upload_request_acceptable(method ? method : "", webkit_uri_scheme_request_get_uri(request),
                                                origin, token, endpoint->token)) {
        finish(request, 403, echoed, json_text(REFUSED));
        return;
    }
    auto answer = std::make_shared<UploadReply>(request, echoed);
    GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
    std::string text;
    const auto newline = read_body(body, body_size(body),
                                   &text)
                             ? text.find('\n')
                             : std::string::npos;
    std::string command;
    if (newline != std::string::npos) {
        auto header = nlohmann::json::parse(std::string_view(text).substr(0, newline), nullptr, false);
        if (header.is_object() && header.contains("command") && header["command"].is_string())
            command = header["command"].get<std::string>();
    }
    if (command.empty()) {
        answer->reject(MALFORMED);
        return;
    }
    text.erase(0, newline + 1);

    const char* uri = webkit_web_view_get_uri(view);
    platform::PageCall call;
    call.command = std::move(command);
    call.args_json = std::move(text);
    call.window_label = endpoint->window_label;
    call.origin = attribute_origin(uri ? uri : "", origin);
    call.reply = std::move(answer);
    endpoint->sink(std::move(call));
}

}  // namespace

bool upload_request_acceptable(std::string_view method, std::string_view uri, const char* origin, const char* token,
                               std::string_view expected_token) {
    if (method != "POST" || uri != UPLOAD_URL) return false;
    if (!origin || !*origin || std::string_view(origin) == "null") return false;
    if (!token || expected_token.empty()) return false;
    const std::string_view given(token);
    return given.size() == expected_token.size() &&
           sodium_memcmp(given.data(), expected_token.data(), given.size()) == 0;
}

std::string new_upload_token() {
    unsigned char bytes[16];
    randombytes_buf(bytes, sizeof bytes);
    char hex[sizeof bytes * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
    return hex;
}

void install_page_upload(WebKitWebView* view, UploadEndpoint endpoint) {
    WebKitWebContext* context = webkit_web_view_get_context(view);
    if (!g_object_get_data(G_OBJECT(context), REGISTERED_KEY)) {
        const std::string scheme(UPLOAD_SCHEME);
        webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve, nullptr, nullptr);
        // Pages served over HTTPS may only reach a scheme the engine trusts.
        webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context),
                                                              scheme.c_str());
        g_object_set_data(G_OBJECT(context), REGISTERED_KEY, GINT_TO_POINTER(1));
    }
    g_object_set_data_full(G_OBJECT(view), ENDPOINT_KEY, new UploadEndpoint(std::move(endpoint)),
                           [](gpointer data) { delete static_cast<UploadEndpoint*>(data); });
}

}  // namespace quadrel::gtk
