/*
 * Brings up a WebView2 page in a parent window and remakes it when the engine dies. The work is a
 * chain of asynchronous steps: start calls make_environment, whose callback reaches
 * environment_made, then controller_made, which runs set_up_view, reports ready and loads the
 * waiting address. The callbacks hold weak references, so a host that is gone is not touched. When
 * the browser process ends, browser_process_ended drops the engine's objects and enters the same
 * chain again. navigate, resize and source allow for a missing view, and scripts go through
 * scripts_, which the load events drive.
 */
#include "platform/win32/webview_host.h"

#include <knownfolders.h>
#include <shlobj.h>

#include <cstdio>

#include "bridge/interface_pagina.h"
#include "platform/win32/boot_scheme.h"
#include "platform/win32/com_callback.h"
#include "platform/win32/dark_appearance.h"
#include "platform/win32/downloads.h"
#include "platform/win32/embedded.h"
#include "platform/win32/key_presses.h"
#include "platform/win32/media_permission.h"
#include "platform/win32/page_watch.h"
#include "platform/win32/page_zoom.h"
#include "platform/win32/spell_checking.h"
#include "system/win32/util/texto_largo.h"

namespace quadrel::win32 {

std::wstring program_data_folder(const std::string& identifier) {
    PWSTR base = nullptr;
    std::wstring folder;
    if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &base)) && base && *base)
        folder = std::wstring(base) + L"\\" + largo_de_utf8(identifier);
    // The string is to be freed whether or not the call succeeded.
    if (base) ::CoTaskMemFree(base);
    return folder;
}

std::wstring web_view_data_folder(const std::string& identifier) {
    std::wstring folder = program_data_folder(identifier);
    // An empty base stays empty: with the suffix alone the path would point at the drive's root,
    // and start could not tell that the folder is missing.
    if (!folder.empty()) folder += L"\\WebView2";
    return folder;
}

namespace {

// The engine's own User-Agent with " Quadrel/<version>" at its end: the
// service tells the desktop program from a browser, and sites that look for
// the engine still find it. An engine without the setting keeps its own: the
// page works the same either way.
void append_product_token(ICoreWebView2Settings* settings, const IdentidadePagina& identity) {
    Microsoft::WRL::ComPtr<ICoreWebView2Settings2> settings2;
    if (FAILED(settings->QueryInterface(IID_PPV_ARGS(&settings2)))) return;
    LPWSTR engine = nullptr;
    if (FAILED(settings2->get_UserAgent(&engine)) || !engine) return;
    const std::string own = agente_usuario_da_pagina(utf8_de_largo(take_engine_text(engine)), identity);
    settings2->put_UserAgent(largo_de_utf8(own).c_str());
}

}  // namespace

WebViewHost::WebViewHost(HWND parent, WebViewSetup setup)
    : parent_(parent),
      setup_(std::move(setup)),
      scripts_({[this](const std::string& script) {
                    // Without a view the script is dropped.
                    if (view_) view_->ExecuteScript(largo_de_utf8(script).c_str(), nullptr);
                },
                [this](std::chrono::milliseconds delay) {
                    // Taken when the timer starts, not in the constructor, where no shared_ptr
                    // owns the object yet and weak_from_this would be empty.
                    std::weak_ptr<WebViewHost> weak = weak_from_this();
                    load_fallback_.start(delay, [weak] {
                        if (auto self = weak.lock()) self->scripts_.prazo_esgotado();
                    });
                },
                [this] { load_fallback_.stop(); }}) {}

// The host returned is not null even when setup fails; the outcome comes through setup.ready,
// which may be called with false before this function returns. The shared_ptr must exist before
// make_environment, which needs weak_from_this.
std::shared_ptr<WebViewHost> WebViewHost::start(MotorWeb::CriarAmbiente create, HWND parent, WebViewSetup setup) {
    std::shared_ptr<WebViewHost> host(new WebViewHost(parent, std::move(setup)));
    host->pending_url_ = host->setup_.start_url;
    // Never the engine's default, a folder beside the executable: a user
    // may not write there, and it is not the user's own.
    if (host->setup_.user_data_folder.empty()) {
        host->failed("sem pasta de dados do usuário", E_INVALIDARG);
        return host;
    }
    // Kept because browser_process_ended makes an environment again with it.
    host->create_ = create;
    if (const HRESULT result = host->make_environment(); FAILED(result)) host->failed("ambiente", result);
    return host;
}

HRESULT WebViewHost::make_environment() {
    std::weak_ptr<WebViewHost> weak = weak_from_this();
    auto done = callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
        [weak](HRESULT result, ICoreWebView2Environment* environment) -> HRESULT {
            if (auto self = weak.lock()) self->environment_made(result, environment);
            return S_OK;
        });
    // What the engine takes only when it starts: its languages.
    auto options = Microsoft::WRL::Make<CoreWebView2EnvironmentOptions>();
    // The result is ignored: without the languages, or without options at all, the environment is
    // still asked for.
    if (options) give_spelling_languages(options.Get(), spelling_languages(user_languages()));
    return done ? create_(nullptr, setup_.user_data_folder.c_str(), options.Get(), done.Get()) : E_OUTOFMEMORY;
}

WebViewHost::~WebViewHost() {
    // The objects set up on the view go first, while the controller is still open; a callback that
    // arrives after this finds its weak reference expired.
    bridge_.reset();
    watch_.reset();
    zoom_.reset();
    downloads_.reset();
    if (controller_) controller_->Close();
}

void WebViewHost::failed(const char* step, HRESULT result) {
    // The window stays, dark and empty; the reason goes where a parent
    // reading the error stream finds it.
    if (HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE); error && error != INVALID_HANDLE_VALUE) {
        char line[160];
        const int n = std::snprintf(line, sizeof line, "visualização da página indisponível (%s): 0x%08lx\n", step,
                                    static_cast<unsigned long>(result));
        DWORD written = 0;
        if (n > 0) ::WriteFile(error, line, static_cast<DWORD>(n), &written, nullptr);
    }
    // Emptied before the call, so ready runs once at most: a failure while remaking the engine,
    // after an earlier success, is only written out.
    if (setup_.ready) std::exchange(setup_.ready, nullptr)(false);
}

void WebViewHost::environment_made(HRESULT result, ICoreWebView2Environment* environment) {
    // A success code with no object is turned into E_POINTER, so that the reported code is a
    // failure.
    if (FAILED(result) || !environment) return failed("ambiente", FAILED(result) ? result : E_POINTER);
    environment_ = environment;
    std::weak_ptr<WebViewHost> weak = weak_from_this();
    auto done = callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
        [weak](HRESULT result, ICoreWebView2Controller* controller) -> HRESULT {
            if (auto self = weak.lock()) self->controller_made(result, controller);
            return S_OK;
        });
    result = done ? environment_->CreateCoreWebView2Controller(parent_, done.Get()) : E_OUTOFMEMORY;
    if (FAILED(result)) failed("controlador", result);
}

void WebViewHost::controller_made(HRESULT result, ICoreWebView2Controller* controller) {
    if (FAILED(result) || !controller) return failed("controlador", FAILED(result) ? result : E_POINTER);
    controller_ = controller;
    // Settings, handlers and the page bridge are in place before the first navigation, so the
    // first load passes through them too.
    result = set_up_view();
    if (FAILED(result)) {
        // Clearing view_ makes later calls of navigate only store their address instead of using a
        // closed view.
        controller_->Close();
        controller_.Reset();
        view_.Reset();
        return failed("página", result);
    }
    if (setup_.ready) std::exchange(setup_.ready, nullptr)(true);
    // Emptied before navigate runs, so a later remake does not load the start address again.
    if (pending_url_) navigate(*std::exchange(pending_url_, std::nullopt));
    // The page that was there when the engine went: the host takes it back
    // as after its own process's end (the boot page, then the application).
    if (recovering_ && setup_.events.page_ended) setup_.events.page_ended(*std::exchange(recovering_, std::nullopt));
    // With no page_ended handler the address is still set here; it must not outlive this recovery.
    recovering_.reset();
}

// Only the browser process's end: the page's own is the page watch's
// (page_watch.cpp), and a frame's or a helper's leaves the view as it is.
void WebViewHost::watch_browser_process() {
    std::weak_ptr<WebViewHost> weak = weak_from_this();
    EventRegistrationToken token{};
    (void)view_->add_ProcessFailed(
        callback<ICoreWebView2ProcessFailedEventHandler>(
            [weak](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) -> HRESULT {
                // Starts as a kind that is ignored below, so if the query fails the engine is not
                // remade.
                COREWEBVIEW2_PROCESS_FAILED_KIND kind = COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED;
                args->get_ProcessFailedKind(&kind);
                auto self = weak.lock();
                if (!self || kind != COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) return S_OK;
                // Not from within the dead engine's own call: its objects are
                // let go once it has returned.
                self->remake_.start(std::chrono::milliseconds(0), [weak] {
                    if (auto self = weak.lock()) self->browser_process_ended();
                });
                return S_OK;
            }).Get(),
        &token);
}

void WebViewHost::browser_process_ended() {
    // Nothing is left to recover when the view is already gone, as after a second report of the
    // same end.
    if (!view_) return;
    std::string url;
    LPWSTR source = nullptr;
    // Read while view_ still exists; if the engine no longer answers, url stays empty and recovery
    // goes on with it.
    if (SUCCEEDED(view_->get_Source(&source))) url = utf8_de_largo(take_engine_text(source));
    bridge_.reset();
    watch_.reset();
    downloads_.reset();
    scripts_.documento_perdido();
    controller_->Close();
    controller_.Reset();
    view_.Reset();
    environment_.Reset();
    recovering_ = url;
    if (const HRESULT result = make_environment(); FAILED(result)) failed("ambiente", result);
}

// F5 and Ctrl+R, taken before the page sees them, so that a page that
// swallows keys, or a server's bare text, never keeps the user from the way
// back. An engine without the event only goes without the keys.
void WebViewHost::watch_reload_keys() {
    std::weak_ptr<WebViewHost> weak = weak_from_this();
    take_key_presses(controller_.Get(), [weak](UINT key, HeldKeys held) {
        auto self = weak.lock();
        // F5 and Ctrl+R pass both tests; Ctrl+F5, Shift+F5 and Ctrl+Shift+R return false, as does
        // any key when no reload handler is set.
        if (!self || !self->setup_.events.reload_requested || held.shift || held.alt) return false;
        if (!((key == VK_F5 && !held.control) || (key == 'R' && held.control))) return false;
        self->setup_.events.reload_requested();
        return true;
    });
}

HRESULT WebViewHost::set_up_view() {
    // The window's colour under the page until it paints: nothing white.
    Microsoft::WRL::ComPtr<ICoreWebView2Controller2> controller2;
    HRESULT result = controller_.As(&controller2);
    if (SUCCEEDED(result)) result = controller2->put_DefaultBackgroundColor(setup_.background);
    if (SUCCEEDED(result)) result = controller_->get_CoreWebView2(&view_);
    if (FAILED(result)) return result;

    Microsoft::WRL::ComPtr<ICoreWebView2Settings> settings;
    // Each step from here runs only if the ones before it succeeded, so result ends up holding the
    // first failure. The User-Agent and colour scheme calls leave result alone and cannot stop the
    // setup.
    result = view_->get_Settings(&settings);
    if (SUCCEEDED(result)) result = settings->put_AreDefaultScriptDialogsEnabled(FALSE);
    if (SUCCEEDED(result)) result = settings->put_AreDevToolsEnabled(FALSE);
    if (SUCCEEDED(result)) result = settings->put_IsStatusBarEnabled(FALSE);
    if (SUCCEEDED(result)) append_product_token(settings.Get(), setup_.identity);
    if (SUCCEEDED(result)) prefer_page_colour_scheme(view_.Get(), setup_.dark);
    if (SUCCEEDED(result)) result = serve_boot_page(view_.Get(), environment_.Get(), embedded::boot_page_html());
    if (SUCCEEDED(result)) result = answer_permission_requests(view_.Get(), setup_.events.media_requested);
    if (SUCCEEDED(result)) result = watch_page(view_.Get(), setup_.events, watch_);
    if (SUCCEEDED(result)) result = watch_downloads(view_.Get(), setup_.downloads, downloads_);
    if (SUCCEEDED(result))
        result = install_page_bridge(view_.Get(), setup_.window_label, setup_.page_calls, setup_.identity, bridge_);
    if (FAILED(result)) return result;

    // The engine's load events, for the host's scripts.
    std::weak_ptr<WebViewHost> weak = weak_from_this();
    EventRegistrationToken token{};
    result = view_->add_NavigationStarting(
        callback<ICoreWebView2NavigationStartingEventHandler>(
            [weak](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) -> HRESULT {
                BOOL cancelled = FALSE;
                args->get_Cancel(&cancelled);
                // A navigation that an earlier handler cancelled brings no new document, so
                // scripts_ is not told of it.
                if (auto self = weak.lock(); self && !cancelled) self->scripts_.carga_iniciada();
                return S_OK;
            }).Get(),
        &token);
    if (SUCCEEDED(result))
        result = view_->add_ContentLoading(
            callback<ICoreWebView2ContentLoadingEventHandler>(
                [weak](ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs*) -> HRESULT {
                    // Raised once the new document has begun to load; before that, a script would
                    // still meet the old page.
                    if (auto self = weak.lock()) self->scripts_.documento_chegou();
                    return S_OK;
                }).Get(),
            &token);
    if (SUCCEEDED(result))
        result = view_->add_NavigationCompleted(
            callback<ICoreWebView2NavigationCompletedEventHandler>(
                [weak](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs*) -> HRESULT {
                    // Also raised for loads that failed, so scripts_ hears of the end either way.
                    if (auto self = weak.lock()) self->scripts_.carga_terminou();
                    return S_OK;
                }).Get(),
            &token);
    if (FAILED(result)) return result;
    watch_reload_keys();
    enable_page_zoom(controller_.Get(), zoom_);
    watch_browser_process();

    // resize ignores sizes that come before there is a controller, so the current one is read from
    // the parent here.
    RECT client{};
    ::GetClientRect(parent_, &client);
    result = controller_->put_Bounds(client);
    if (SUCCEEDED(result)) result = controller_->put_IsVisible(TRUE);
    return result;
}

void WebViewHost::resize(const RECT& client) {
    if (controller_) controller_->put_Bounds(client);
}

void WebViewHost::navigate(const std::string& url) {
    // Told at the request, before the engine's own NavigationStarting reports the same load.
    scripts_.carga_iniciada();
    if (!view_) {
        // Only the latest address waits: a navigate to B before the view exists replaces A or the
        // start address, and controller_made loads B.
        pending_url_ = url;
        return;
    }
    note_load_requested(watch_, url);
    view_->Navigate(largo_de_utf8(url).c_str());
}

// Not sent to the view directly: scripts_ runs it through the function given to it in the
// constructor. No result comes back to the caller.
void WebViewHost::evaluate(std::string script) { scripts_.pedir(std::move(script)); }

std::optional<std::string> WebViewHost::source() const {
    // There is no view before the first controller, while the engine is being remade or after a
    // failed setup.
    if (!view_) return std::nullopt;
    LPWSTR source = nullptr;
    if (FAILED(view_->get_Source(&source))) return std::nullopt;
    return utf8_de_largo(take_engine_text(source));
}

}  // namespace quadrel::win32
