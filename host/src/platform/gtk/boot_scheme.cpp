/*
 * Answers WebKit's requests for one embedded, Brotli-compressed page. Registration hands WebKit an
 * Asset, which comes back as the user data of every request. The first request with the right host
 * and path decompresses the page, and later ones share the same bytes. A wrong host, another path
 * or a failed decompression all end in the same not-found error.
 */
#include "platform/gtk/boot_scheme.h"

#include <brotli/decode.h>

#include <string>
#include <vector>

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/page_origin.h"

namespace quadrel::gtk {
namespace {

struct Asset {
    const unsigned char* brotli;
    std::size_t size;
    // Stays null after a failed decompression, so the next matching request tries again.
    GBytes* decoded = nullptr;  // decompressed once, on first request
};

// Returns a new GBytes with the whole page, or null when the data is damaged or cut short.
GBytes* decompress(const unsigned char* data, std::size_t size) {
    BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    std::vector<unsigned char> out;
    std::size_t available_in = size;
    const uint8_t* next_in = data;
    BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    // All input is offered at once, so only a full output buffer is a reason to go round again. A
    // request for more input means truncated data: it ends the loop and fails the check below.
    while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
        unsigned char buffer[64 * 1024];
        std::size_t available_out = sizeof buffer;
        uint8_t* next_out = buffer;
        result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out, nullptr);
        // The decoder moves next_out past what it wrote, so only that part of the buffer is
        // appended.
        out.insert(out.end(), buffer, next_out);
    }
    BrotliDecoderDestroyInstance(state);
    if (result != BROTLI_DECODER_RESULT_SUCCESS) return nullptr;
    return g_bytes_new(out.data(), out.size());
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
    auto* asset = static_cast<Asset*>(data);
    // The path can be null, which a std::string must not be built from.
    std::string path = webkit_uri_scheme_request_get_path(request) ? webkit_uri_scheme_request_get_path(request) : "";
    GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_NONE, nullptr);
    bool right_host = uri && g_strcmp0(g_uri_get_host(uri), std::string(BOOT_HOST).c_str()) == 0;
    if (uri) g_uri_unref(uri);

    // Host and path are checked first, so a request that will be refused costs no decompression.
    if (right_host && (path == "/index.html" || path == "/") && !asset->decoded)
        asset->decoded = decompress(asset->brotli, asset->size);
    if (!right_host || (path != "/index.html" && path != "/") || !asset->decoded) {
        GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not found"));
        webkit_uri_scheme_request_finish_error(request, error.get());
        return;
    }
    // The stream takes its own reference to the bytes; the asset keeps its own for later requests.
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(asset->decoded));
    GObjectPtr<WebKitURISchemeResponse> response(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(asset->decoded))));
    webkit_uri_scheme_response_set_content_type(response.get(), "text/html; charset=utf-8");
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void register_boot_scheme(WebKitWebContext* context, const unsigned char* brotli, std::size_t size) {
    std::string scheme(BOOT_SCHEME);
    // No destroy function is given: the Asset stays allocated for as long as the process runs, and
    // its decoded page with it.
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve, new Asset{brotli, size}, nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context),
                                                          scheme.c_str());
}

}  // namespace quadrel::gtk
