/*
 * Serves one HTML page from memory through WebView2's resource-request event. serve_boot_page
 * registers a filter for the boot origin and a handler that answers with the page or a 404, while
 * is_boot_page and the handler recognise the origin by the same parsed comparison.
 */
#include "platform/win32/boot_scheme.h"

#include <shlwapi.h>

#include <wrl/client.h>

#include "platform/win32/com_callback.h"
#include "system/win32/util/texto_largo.h"
#include "util/url.h"

namespace quadrel::win32 {

std::string boot_page_url(std::string_view page) {
    return std::string(BOOT_ORIGIN) + "/" + std::string(page);
}

bool is_boot_page(std::string_view url) {
    auto parsed = analisar_url(url);
    // Compares the whole origin, not a prefix, so a longer host name that merely begins the same
    // is refused. A URL that doesn't parse is refused too.
    return parsed && parsed->origem() == BOOT_ORIGIN;
}

// The handler keeps html as a view without copying it, so the bytes must stay alive and unchanged
// as long as the handler can run.
HRESULT serve_boot_page(ICoreWebView2* view, ICoreWebView2Environment* environment, std::string_view html) {
    using Microsoft::WRL::ComPtr;
    const std::wstring filter = largo_de_utf8(std::string(BOOT_ORIGIN) + "/*");
    // WebView2 raises the event only for addresses that match a filter.
    HRESULT result = view->AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
    if (FAILED(result)) return result;
    ComPtr<ICoreWebView2Environment> env(environment);
    auto handler = callback<ICoreWebView2WebResourceRequestedEventHandler>(
        [env, html](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) -> HRESULT {
            ComPtr<ICoreWebView2WebResourceRequest> request;
            if (FAILED(args->get_Request(&request))) return S_OK;
            // Null at first, so a getter that fails yields an empty string below.
            LPWSTR uri_text = nullptr;
            LPWSTR method_text = nullptr;
            request->get_Uri(&uri_text);
            request->get_Method(&method_text);
            const std::string uri = utf8_de_largo(take_engine_text(uri_text));
            const std::wstring method = take_engine_text(method_text);
            auto url = analisar_url(uri);
            if (!url || url->origem() != BOOT_ORIGIN) return S_OK;  // another filter's

            // Other methods, HEAD included, get the 404 even for the page's path.
            const bool page = method == L"GET" && (url->caminho == "/" || url->caminho == "/index.html");
            ComPtr<IStream> body;
            // The stream's reference is ours already (MinGW's Attach would add one).
            if (page)
                *body.GetAddressOf() = ::SHCreateMemStream(reinterpret_cast<const BYTE*>(html.data()),
                                                           static_cast<UINT>(html.size()));
            ComPtr<ICoreWebView2WebResourceResponse> response;
            // A stream that could not be made also ends in the 404.
            if (page && body) {
                env->CreateWebResourceResponse(body.Get(), 200, L"OK",
                                               L"Content-Type: text/html; charset=utf-8\r\nCache-Control: no-store",
                                               &response);
            } else {
                env->CreateWebResourceResponse(nullptr, 404, L"Not Found", L"", &response);
            }
            if (response) args->put_Response(response.Get());
            return S_OK;
        });
    if (!handler) return E_OUTOFMEMORY;
    // The token is not kept, so the handler is never unregistered here.
    EventRegistrationToken token{};
    return view->add_WebResourceRequested(handler.Get(), &token);
}

}  // namespace quadrel::win32
