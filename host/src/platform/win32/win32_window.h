// The main window on Windows: frameless, dark from its first frame, resized
// from a thin band on its edges, hidden until the host shows it, and hiding
// instead of closing when the host says so. The web view's place is held by
// a plain dark child window until the view exists.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "app/configuracao.h"
#include "platform/platform.h"
#include "platform/win32/webview_host.h"
#include "system/win32/util/handle.h"

namespace quadrel::win32 {

class Win32Window final : public platform::Window, public std::enable_shared_from_this<Win32Window> {
public:
    using Events = std::function<bool(platform::Window&, platform::WindowEvent)>;

    // Main thread only. Created hidden.
    static Result<std::shared_ptr<Win32Window>> create(const ConfiguracaoJanela& config, HICON icon, Events events);
    ~Win32Window() override;

    HWND handle() const { return window_; }
    // Main thread. Starts making the window's web view, which then fills it.
    void attach_view(MotorWeb::CriarAmbiente create, WebViewSetup setup);
    bool alive() const { return alive_.load(); }

    std::string label() const override { return label_; }
    Status unminimize() override;
    Status show() override;
    Status hide() override;
    Status focus() override;
    Result<bool> is_focused() override;
    Status request_attention() override;
    Status set_badge(const std::optional<platform::RgbaImage>& image) override;
    Status minimize() override;
    Status toggle_maximize() override;
    Status request_close() override;
    Status start_dragging() override;
    Result<bool> is_maximized() override;
    bool evaluate_script(std::string script) override;
    bool navigate(std::string url) override;
    Result<std::string> current_url() override;
    bool show_boot_page() override;
    bool is_boot_page_address(const std::string& url) const override;
    void ask(const platform::Question& question, platform::Answered answered) override;

private:
    Win32Window() = default;
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT handle_message(UINT message, WPARAM wparam, LPARAM lparam);
    // Runs on the main thread; from elsewhere it is queued and accepted.
    Status on_main(std::function<void(HWND)> work);

    std::string label_;
    SIZE minimum_{};  // logical pixels
    HWND window_ = nullptr;
    HWND placeholder_ = nullptr;
    BrushHandle background_;
    COLORREF colour_ = 0;
    std::shared_ptr<WebViewHost> view_;  // main thread only
    Events events_;
    std::atomic<bool> alive_{false};
};

}  // namespace quadrel::win32
