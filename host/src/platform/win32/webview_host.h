// A window's web view on Windows: the engine's environment (its user data
// in the user's local application data, never beside the executable), the
// controller filling the window's client area on the window's dark colour,
// the boot page served from memory, the page bridge, the page's events and
// its downloads. When the engine's browser process ends, every object of it
// is dead: environment, controller and view are made again, and the page is
// recovered as after its own process's end.
// Everything here runs on the main thread; the engine answers there too.
#pragma once

#include <windows.h>

#include <wrl/client.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/win32/main_timer.h"
#include "platform/win32/page_bridge.h"
#include "platform/win32/webview2_sdk.h"
#include "platform/win32/webview_loader.h"
#include "window/fila_scripts.h"

namespace quadrel::win32 {

struct WebViewSetup {
    std::wstring user_data_folder;
    std::string start_url;  // the boot page
    COREWEBVIEW2_COLOR background{255, 0, 0, 0};
    // The configuration's dark theme for the window: the pages told dark.
    bool dark = false;
    std::string window_label;
    // What QuadrelHost.version and .platform say, and the User-Agent's end.
    IdentidadePagina identity;
    platform::PageEvents events;
    platform::DownloadEvents downloads;
    PageCallSink page_calls;
    // Once, when the view is in place (true) or could not be made (false).
    std::function<void(bool)> ready;
};

class WebViewHost : public std::enable_shared_from_this<WebViewHost> {
public:
    // Starts making the view inside parent. Until it exists, navigations and
    // scripts asked for wait for it.
    static std::shared_ptr<WebViewHost> start(MotorWeb::CriarAmbiente create, HWND parent, WebViewSetup setup);
    ~WebViewHost();

    void resize(const RECT& client);
    void navigate(const std::string& url);
    // Run once the current document has loaded, in the order asked for.
    void evaluate(std::string script);
    std::optional<std::string> source() const;
    const std::string& start_url() const { return setup_.start_url; }

private:
    WebViewHost(HWND parent, WebViewSetup setup);
    HRESULT make_environment();
    void environment_made(HRESULT result, ICoreWebView2Environment* environment);
    void controller_made(HRESULT result, ICoreWebView2Controller* controller);
    HRESULT set_up_view();
    void watch_reload_keys();
    void failed(const char* step, HRESULT result);
    void watch_browser_process();
    void browser_process_ended();

    HWND parent_;
    WebViewSetup setup_;
    MotorWeb::CriarAmbiente create_ = nullptr;
    Microsoft::WRL::ComPtr<ICoreWebView2Environment> environment_;
    Microsoft::WRL::ComPtr<ICoreWebView2Controller> controller_;
    Microsoft::WRL::ComPtr<ICoreWebView2> view_;
    std::shared_ptr<void> bridge_;
    std::shared_ptr<void> watch_;
    std::shared_ptr<void> zoom_;
    std::shared_ptr<void> downloads_;
    // The address the view showed when the browser process ended, told to
    // the page's end once the new view is in place.
    std::optional<std::string> recovering_;
    MainTimer remake_;
    std::optional<std::string> pending_url_;
    // The host's scripts wait for the document they are meant for.
    MainTimer load_fallback_;
    FilaScripts scripts_;
};

// %LOCALAPPDATA%\<identifier>: the program's own per-user data, or empty
// when the system does not say where that is.
std::wstring program_data_folder(const std::string& identifier);

// %LOCALAPPDATA%\<identifier>\WebView2, or empty when the system does not
// say where that is.
std::wstring web_view_data_folder(const std::string& identifier);

}  // namespace quadrel::win32
