#include "platform/gtk/page_upload.h"

#include <libsoup/soup.h>
#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>

#include <nlohmann/json.hpp>

#include "bridge/cabecalho_envio.h"
#include "bridge/montagem_envio.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/main_thread.h"
#include "platform/gtk/page_origin.h"
#include "util/leitura_ate_o_fim.h"
#include "util/paginas_grandes.h"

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

long long read_some(GInputStream* stream, char* into, std::size_t room) {
    return g_input_stream_read(stream, into, room, nullptr, nullptr);
}

// Appends the rest of the stream to out, read straight into its buffer: with
// the body's length known, one buffer of the right size and no copy beyond
// the engine's.
bool read_rest(GInputStream* stream, std::string* out) {
    std::size_t used = out->size();
    const bool read = ler_ate_o_fim(*out, used, MAX_BODY,
                                    [stream](char* into, std::size_t room) { return read_some(stream, into, room); });
    out->resize(used);
    return read;
}

// The small lines at the start of the body, read a piece at a time until
// the newline that ends each is there; the bytes beyond stay in the buffer.
class BodyHead {
public:
    explicit BodyHead(GInputStream* stream) : stream_(stream) {}

    // Where the line that starts at from ends; npos when the body ends first.
    std::size_t line_end(std::size_t from) {
        for (;;) {
            const std::size_t found = text_.find('\n', from);
            if (found != std::string::npos) return found;
            from = text_.size();
            if (from > MAX_BODY) return std::string::npos;
            text_.resize(from + PIECE);
            const gssize n = g_input_stream_read(stream_, text_.data() + from, PIECE, nullptr, nullptr);
            text_.resize(from + static_cast<std::size_t>(std::max<gssize>(n, 0)));
            if (n <= 0) return std::string::npos;
        }
    }
    const std::string& text() const { return text_; }

private:
    static constexpr std::size_t PIECE = 64 * 1024;
    GInputStream* stream_;
    std::string text_;
};

// What follows the lines read so far: the part of the head past from, then
// the rest of the stream, in a buffer sized for the whole body.
bool take_rest(GInputStream* stream, const std::string& head, std::size_t from, std::size_t body_length,
               std::string* out) {
    const std::size_t buffered = head.size() - from;
    // One byte more than the body holds: the read that finds its end
    // needs room and must not grow the buffer.
    const std::size_t unread = body_length > head.size() ? body_length - head.size() : 0;
    out->reserve(buffered + unread + 1);
    aconselhar_paginas_grandes(out->data(), out->capacity());
    out->append(head, from, buffered);
    return read_rest(stream, out);
}

// Reads the rest of the body into the call: the arguments' JSON text and,
// when the header names one, the raw argument, from the body itself or from
// the pieces that came before. False when the body is no such thing.
bool read_call(GInputStream* stream, BodyHead& head, std::size_t header_end, std::size_t length,
               CabecalhoEnvio header, MontagemEnvios& uploads, const std::string& origin,
               platform::PageCall* call) {
    call->command = std::move(header.comando);
    if (!header.chave_bruta) return take_rest(stream, head.text(), header_end + 1, length, &call->args_json);

    platform::RawArgument raw;
    raw.key = std::move(*header.chave_bruta);
    raw.base64_decoded = header.base64_decodificado;
    if (header.pecas) {
        auto whole = uploads.tomar(origin, *header.pecas);
        if (!whole || !take_rest(stream, head.text(), header_end + 1, length, &call->args_json) ||
            call->args_json.find('\n') != std::string::npos) {
            return false;
        }
        raw.bytes = std::move(*whole);
        call->raw = std::move(raw);
        return true;
    }
    const std::size_t args_end = head.line_end(header_end + 1);
    if (args_end == std::string::npos) return false;
    call->args_json = head.text().substr(header_end + 1, args_end - header_end - 1);
    if (!take_rest(stream, head.text(), args_end + 1, length, &raw.bytes)) return false;
    call->raw = std::move(raw);
    return true;
}

// While pieces wait for their call, the view looks now and then for uploads
// their page gave up on (it went away, or started over), so their memory
// does not wait for the next upload to be freed. The view's data owns the
// timer: it goes with the view.
constexpr const char* SWEEP_KEY = "quadrel-upload-sweep";
constexpr guint SWEEP_SECONDS = 10;

gboolean sweep_uploads(gpointer data) {
    auto* view = static_cast<WebKitWebView*>(data);
    auto* endpoint = static_cast<UploadEndpoint*>(g_object_get_data(G_OBJECT(view), ENDPOINT_KEY));
    if (endpoint) endpoint->uploads.largar_ociosas();
    if (endpoint && endpoint->uploads.envios_pendentes() > 0) return G_SOURCE_CONTINUE;
    g_object_steal_data(G_OBJECT(view), SWEEP_KEY);
    return G_SOURCE_REMOVE;
}

void watch_uploads(WebKitWebView* view) {
    if (g_object_get_data(G_OBJECT(view), SWEEP_KEY)) return;
    const guint source = g_timeout_add_seconds(SWEEP_SECONDS, sweep_uploads, view);
    g_object_set_data_full(G_OBJECT(view), SWEEP_KEY, GUINT_TO_POINTER(source),
                           [](gpointer id) { g_source_remove(GPOINTER_TO_UINT(id)); });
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
    // A stream of our own over the body: the body lives as long as it does.
    const GObjectPtr<GInputStream> owned_body(webkit_uri_scheme_request_get_http_body(request));
    GInputStream* body = owned_body.get();
    const std::size_t length = body_size(body);
    BodyHead head(body);
    const std::size_t header_end = body && length <= MAX_BODY ? head.line_end(0) : std::string::npos;
    const std::string_view line = header_end == std::string::npos
                                      ? std::string_view()
                                      : std::string_view(head.text()).substr(0, header_end);

    // A piece is kept until its call comes; it is answered at once, so the
    // relay can send the next.
    if (const auto piece = ler_peca_envio(line)) {
        // What the head read past the piece's line goes first, then the
        // stream, straight to where the piece belongs.
        std::string_view buffered = std::string_view(head.text()).substr(header_end + 1);
        const bool kept = endpoint->uploads.receber(echoed, *piece, [&](char* into, std::size_t room) -> long long {
            if (buffered.empty()) return read_some(body, into, room);
            const std::size_t n = buffered.copy(into, room);
            buffered.remove_prefix(n);
            return static_cast<long long>(n);
        });
        if (endpoint->uploads.envios_pendentes() > 0) watch_uploads(view);
        finish(request, 200, echoed, kept ? "{\"ok\":true,\"value\":null}"
                                          : "{\"ok\":false,\"error\":" + json_text(MALFORMED) + "}");
        return;
    }

    auto answer = std::make_shared<UploadReply>(request, echoed);
    auto header = ler_cabecalho_envio(line);
    platform::PageCall call;
    if (!header || header->comando.empty() ||
        !read_call(body, head, header_end, length, std::move(*header), endpoint->uploads, echoed, &call)) {
        answer->reject(MALFORMED);
        return;
    }

    const char* uri = webkit_web_view_get_uri(view);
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
