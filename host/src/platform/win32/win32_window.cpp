#include "platform/win32/win32_window.h"


#include "platform/win32/attention.h"
#include "platform/win32/badge_image.h"
#include "platform/win32/boot_scheme.h"
#include "platform/win32/main_thread.h"
#include "platform/win32/question_dialog.h"
#include "platform/win32/tray/win32_tray.h"
#include "platform/win32/window_frame.h"
#include "system/win32/util/texto_largo.h"

namespace quadrel::win32 {
namespace {

constexpr const wchar_t* WINDOW_CLASS = L"QuadrelMainWindow";
constexpr const char* NO_VIEW = "A página ainda não tem endereço.";

bool register_class(HBRUSH background, HICON icon, WNDPROC procedure) {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.style = CS_DBLCLKS;
    window_class.lpfnWndProc = procedure;
    window_class.hInstance = ::GetModuleHandleW(nullptr);
    window_class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    // The class brush paints every frame before anything else: the window
    // is dark from its first.
    window_class.hbrBackground = background;
    window_class.hIcon = icon;
    window_class.hIconSm = icon;
    window_class.lpszClassName = WINDOW_CLASS;
    return ::RegisterClassExW(&window_class) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

MONITORINFO monitor_of(HWND window) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    ::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &info);
    return info;
}

}  // namespace

Result<std::shared_ptr<Win32Window>> Win32Window::create(const ConfiguracaoJanela& config, HICON icon,
                                                         Events events) {
    std::shared_ptr<Win32Window> self(new Win32Window);
    self->label_ = config.rotulo;
    self->minimum_ = {config.largura_minima, config.altura_minima};
    self->events_ = std::move(events);
    self->colour_ = RGB(config.fundo.r, config.fundo.g, config.fundo.b);
    self->background_.reset(::CreateSolidBrush(self->colour_));
    if (!register_class(self->background_.get(), icon, procedure)) return Erro{"Não foi possível registrar a janela."};

    // Frameless: no caption, yet a sizing frame, so the system still
    // resizes, snaps and maximizes it; its area is all client area
    // (WM_NCCALCSIZE). Created hidden.
    const DWORD style = WS_POPUP | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_SYSMENU | WS_CLIPCHILDREN;
    HWND window = ::CreateWindowExW(WS_EX_APPWINDOW, WINDOW_CLASS, largo_de_utf8(config.titulo).c_str(), style,
                                    CW_USEDEFAULT, CW_USEDEFAULT, config.largura, config.altura, nullptr, nullptr,
                                    ::GetModuleHandleW(nullptr), self.get());
    if (!window) return Erro{"Não foi possível criar a janela principal."};

    // The size in the DPI of the monitor it will show on, and no larger
    // than that monitor's work area: a window whose edges lie off-screen
    // or under the taskbar cannot be moved or resized back by its edges.
    const UINT dpi = ::GetDpiForWindow(window);
    const MONITORINFO info = monitor_of(window);
    const SIZE size = fitted({scaled(config.largura, dpi), scaled(config.altura, dpi)},
                             {scaled(config.largura_minima, dpi), scaled(config.altura_minima, dpi)}, info.rcWork);
    const RECT place = config.centralizada ? centred(size, info.rcWork)
                                           : RECT{info.rcWork.left, info.rcWork.top, info.rcWork.left + size.cx,
                                                  info.rcWork.top + size.cy};
    ::SetWindowPos(window, nullptr, place.left, place.top, size.cx, size.cy,
                   SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);

    RECT client{};
    ::GetClientRect(window, &client);
    self->placeholder_ = ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, client.right,
                                           client.bottom, window, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    self->alive_ = true;
    return self;
}

Win32Window::~Win32Window() {
    view_.reset();
    if (window_ && alive_) {
        ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        ::DestroyWindow(window_);
    }
    background_.close();
}

LRESULT CALLBACK Win32Window::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* self = static_cast<Win32Window*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
        self->window_ = window;
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<Win32Window*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self) return ::DefWindowProcW(window, message, wparam, lparam);
    return self->handle_message(message, wparam, lparam);
}

LRESULT Win32Window::handle_message(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_NCCALCSIZE:
        if (wparam) {
            // The whole window is client area. A maximized window with a
            // sizing frame reaches past the monitor by the frame's width.
            if (::IsZoomed(window_)) {
                auto* sizes = reinterpret_cast<NCCALCSIZE_PARAMS*>(lparam);
                const UINT dpi = ::GetDpiForWindow(window_);
                const int frame = ::GetSystemMetricsForDpi(SM_CXFRAME, dpi) +
                                  ::GetSystemMetricsForDpi(SM_CXPADDEDBORDER, dpi);
                ::InflateRect(&sizes->rgrc[0], -frame, -frame);
            }
            return 0;
        }
        break;
    case WM_NCHITTEST: {
        RECT rect{};
        ::GetWindowRect(window_, &rect);
        const POINT point{static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
        return frame_hit(point, rect, scaled(RESIZE_BAND, ::GetDpiForWindow(window_)), ::IsZoomed(window_));
    }
    case WM_GETMINMAXINFO: {
        auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
        const UINT dpi = ::GetDpiForWindow(window_);
        // The minimum gives way to a work area that cannot hold it, or the
        // system would grow the window past the screen again.
        const SIZE least = fitted({scaled(minimum_.cx, dpi), scaled(minimum_.cy, dpi)}, {0, 0},
                                  monitor_of(window_).rcWork);
        limits->ptMinTrackSize = {least.cx, least.cy};
        return 0;
    }
    case WM_DPICHANGED: {
        const auto* suggested = reinterpret_cast<const RECT*>(lparam);
        ::SetWindowPos(window_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                       suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_SIZE:
        if (placeholder_) ::MoveWindow(placeholder_, 0, 0, LOWORD(lparam), HIWORD(lparam), TRUE);
        if (view_) view_->resize(RECT{0, 0, LOWORD(lparam), HIWORD(lparam)});
        return 0;
    case WM_CTLCOLORSTATIC:
        ::SetBkColor(reinterpret_cast<HDC>(wparam), colour_);
        return reinterpret_cast<LRESULT>(background_.get());
    case WM_CLOSE:
        // The host decides: hidden to the tray, or closed while exiting.
        if (events_ && events_(*this, platform::WindowEvent::CloseRequested)) return 0;
        alive_ = false;
        ::DestroyWindow(window_);
        return 0;
    case WM_NCDESTROY:
        alive_ = false;
        view_.reset();
        ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        break;
    default:
        break;
    }
    return ::DefWindowProcW(window_, message, wparam, lparam);
}

Status Win32Window::on_main(std::function<void(HWND)> work) {
    if (!alive_) return Erro{"A janela já foi fechada."};
    std::weak_ptr<Win32Window> weak = weak_from_this();
    MAIN_LINE.agora_ou_depois([weak, work = std::move(work)] {
        if (auto self = weak.lock(); self && self->alive_) work(self->window_);
    });
    return {};
}

Status Win32Window::unminimize() {
    return on_main([](HWND w) {
        if (::IsIconic(w)) ::ShowWindow(w, SW_RESTORE);
    });
}
Status Win32Window::show() { return on_main([](HWND w) { ::ShowWindow(w, SW_SHOW); }); }
Status Win32Window::hide() { return on_main([](HWND w) { ::ShowWindow(w, SW_HIDE); }); }
Status Win32Window::focus() {
    return on_main([](HWND w) {
        ::SetForegroundWindow(w);
        ::SetFocus(w);
    });
}
Result<bool> Win32Window::is_focused() {
    if (!alive_) return Erro{"A janela já foi fechada."};
    return ::GetForegroundWindow() == window_;
}
Status Win32Window::request_attention() { return on_main([](HWND w) { win32::request_attention(w); }); }
Status Win32Window::set_badge(const std::optional<platform::RgbaImage>& image) {
    if (!alive_) return Erro{"A janela já foi fechada."};
    // The taskbar button shows only while the window does; the tray icon
    // carries the same counter while the window is hidden in the tray.
    if (on_main_thread()) {
        show_badge_in_tray(image);
        return set_overlay_icon(window_, image);
    }
    return on_main([image](HWND w) {
        show_badge_in_tray(image);
        (void)set_overlay_icon(w, image);
    });
}
Status Win32Window::minimize() { return on_main([](HWND w) { ::ShowWindow(w, SW_MINIMIZE); }); }
Status Win32Window::toggle_maximize() {
    return on_main([](HWND w) { ::ShowWindow(w, ::IsZoomed(w) ? SW_RESTORE : SW_MAXIMIZE); });
}
Status Win32Window::request_close() { return on_main([](HWND w) { ::PostMessageW(w, WM_CLOSE, 0, 0); }); }
Status Win32Window::start_dragging() {
    return on_main([](HWND w) {
        // The system's own move loop, as if the caption had been grabbed.
        ::ReleaseCapture();
        ::SendMessageW(w, WM_NCLBUTTONDOWN, HTCAPTION, 0);
    });
}
Result<bool> Win32Window::is_maximized() {
    if (!alive_) return Erro{"A janela já foi fechada."};
    return ::IsZoomed(window_) != FALSE;
}

void Win32Window::attach_view(MotorWeb::CriarAmbiente create, WebViewSetup setup) {
    setup.background = COREWEBVIEW2_COLOR{255, GetRValue(colour_), GetGValue(colour_), GetBValue(colour_)};
    std::weak_ptr<Win32Window> weak = weak_from_this();
    setup.ready = [weak](bool made) {
        auto self = weak.lock();
        if (!made || !self || !self->placeholder_) return;
        ::DestroyWindow(self->placeholder_);
        self->placeholder_ = nullptr;
    };
    view_ = WebViewHost::start(create, window_, std::move(setup));
}

bool Win32Window::evaluate_script(std::string script) {
    if (!alive_) return false;
    std::weak_ptr<Win32Window> weak = weak_from_this();
    // Always queued, also from the main thread, so that hook calls keep the
    // order in which they were made whatever thread made them.
    post_to_main([weak, script = std::move(script)]() mutable {
        if (auto self = weak.lock(); self && self->alive_ && self->view_) self->view_->evaluate(std::move(script));
    });
    return true;
}

bool Win32Window::navigate(std::string url) {
    if (!alive_) return false;
    std::weak_ptr<Win32Window> weak = weak_from_this();
    post_to_main([weak, url = std::move(url)] {
        if (auto self = weak.lock(); self && self->alive_ && self->view_) self->view_->navigate(url);
    });
    return true;
}

bool Win32Window::is_boot_page_address(const std::string& url) const { return is_boot_page(url); }

void Win32Window::ask(const platform::Question& question, platform::Answered answered) {
    // Always from the loop: the dialog's own loop then runs inside it, and
    // the answer never comes within this call.
    std::weak_ptr<Win32Window> weak = weak_from_this();
    post_to_main([weak, question, answered = std::move(answered)] {
        auto self = weak.lock();
        if (!self || !self->alive_) {
            answered(platform::Answer::Dismissed);
            return;
        }
        ask_question(self->window_, question, answered);
    });
}

bool Win32Window::show_boot_page() {
    if (!alive_) return false;
    std::weak_ptr<Win32Window> weak = weak_from_this();
    post_to_main([weak] {
        if (auto self = weak.lock(); self && self->alive_ && self->view_)
            self->view_->navigate(self->view_->start_url());
    });
    return true;
}

Result<std::string> Win32Window::current_url() {
    auto read = [](Win32Window& self) -> Result<std::string> {
        if (!self.alive_) return Erro{"A janela já foi fechada."};
        auto source = self.view_ ? self.view_->source() : std::nullopt;
        if (!source) return Erro{NO_VIEW};
        return *source;
    };
    auto answer = MAIN_LINE.perguntar<Result<std::string>>([self = shared_from_this(), read] { return read(*self); });
    // None: the loop ended before the question was asked.
    return answer ? std::move(*answer) : Result<std::string>(Erro{"A janela já foi fechada."});
}

}  // namespace quadrel::win32
