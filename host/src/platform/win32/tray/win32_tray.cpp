/*
 * Keeps a notification-area icon for each Win32Tray, tied to a hidden window whose procedure turns
 * the shell's callbacks into TrayEvents, menus and menu choices for the owner's handlers. create
 * builds the window, prepares any badge and only then adds the icon; added_ records whether the
 * shell holds it, and later changes to the icon depend on it. The last badge and the weak
 * references to the trays are process-wide statics without a lock, so the code belongs to the main
 * thread.
 */
#include "platform/win32/tray/win32_tray.h"

#include <shellapi.h>
#include <windowsx.h>

#include <vector>

#include "platform/win32/badge_image.h"
#include "platform/win32/main_thread.h"
#include "platform/win32/notifications.h"
#include "system/win32/util/handle.h"
#include "system/win32/util/texto_largo.h"

namespace quadrel::win32 {
namespace {

constexpr const wchar_t* TRAY_CLASS = L"QuadrelTrayWindow";
constexpr UINT TRAY_MESSAGE = WM_APP + 2;
constexpr UINT ICON_ID = 1;
// Menu item i gets command 100 + i, so a choice of 102 is item 2, and the 0 that TrackPopupMenuEx
// returns for a dismissed menu matches no item.
constexpr UINT FIRST_COMMAND = 100;

NOTIFYICONDATAW icon_data(HWND window) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window;
    data.uID = ICON_ID;
    return data;
}

std::optional<platform::RgbaImage>& current_badge() {
    static std::optional<platform::RgbaImage> badge;
    return badge;
}

// Weak, so the list does not keep a tray alive; show_badge_in_tray clears out the expired entries.
std::vector<std::weak_ptr<Win32Tray>>& live_trays() {
    static std::vector<std::weak_ptr<Win32Tray>> trays;
    return trays;
}

platform::TrayEvent event(platform::TrayEvent::Kind kind, platform::TrayEvent::Button button,
                          platform::TrayEvent::State state) {
    platform::TrayEvent e;
    e.kind = kind;
    e.button = button;
    e.state = state;
    return e;
}

}  // namespace

Result<std::shared_ptr<Win32Tray>> Win32Tray::create(const platform::TraySpec& spec, platform::TrayHandlers handlers,
                                                     HICON icon) {
    std::shared_ptr<Win32Tray> self(new Win32Tray);
    self->spec_ = spec;
    self->handlers_ = std::move(handlers);
    self->icon_ = spec.with_icon ? icon : nullptr;
    self->taskbar_created_ = ::RegisterWindowMessageW(L"TaskbarCreated");

    // A second tray finds the class already registered; the ignored failure leaves the first
    // registration in use.
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = procedure;
    window_class.hInstance = ::GetModuleHandleW(nullptr);
    window_class.lpszClassName = TRAY_CLASS;
    ::RegisterClassExW(&window_class);
    // Top-level, never shown: "TaskbarCreated" is broadcast to top-level
    // windows only, a message-only window would miss it.
    self->window_ = ::CreateWindowExW(WS_EX_TOOLWINDOW, TRAY_CLASS, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                      window_class.hInstance, self.get());
    if (!self->window_) return Erro{"Não foi possível criar a janela do ícone da bandeja."};
    // A badge set before the tray was made shows on it from the start.
    if (current_badge()) (void)self->show_badge(current_badge());
    if (!self->add()) return Erro{"A área de notificação não aceitou o ícone da bandeja."};
    live_trays().push_back(self);
    return self;
}

Win32Tray::~Win32Tray() {
    // The icon goes first, while the window that identifies it still exists. Clearing the user
    // data then sends the messages of the window's destruction to DefWindowProcW rather than to a
    // half-destroyed object.
    remove();
    if (badged_) ::DestroyIcon(badged_);
    if (window_) {
        ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        ::DestroyWindow(window_);
    }
}

bool Win32Tray::add() {
    NOTIFYICONDATAW data = icon_data(window_);
    // Under version 4 the shell hides the standard tooltip unless NIF_SHOWTIP asks for it.
    data.uFlags = NIF_MESSAGE | NIF_TIP | NIF_SHOWTIP | (icon_ ? NIF_ICON : 0);
    data.uCallbackMessage = TRAY_MESSAGE;
    data.hIcon = shown_icon();
    // szTip is a fixed array and copy writes no terminator: cutting the text one short of the
    // array leaves the last zero of the cleared structure to end it.
    const std::wstring tip = largo_de_utf8(spec_.tooltip).substr(0, std::size(data.szTip) - 1);
    tip.copy(data.szTip, tip.size());
    if (!::Shell_NotifyIconW(NIM_ADD, &data)) return false;
    // Version 4: the callback names the event in the low word and the
    // icon's position in wparam, and the keyboard opens the menu too.
    data.uVersion = NOTIFYICON_VERSION_4;
    ::Shell_NotifyIconW(NIM_SETVERSION, &data);
    added_ = true;
    return true;
}

Status Win32Tray::show_badge(const std::optional<platform::RgbaImage>& badge) {
    // A tray without the program's icon has nothing to draw the counter on.
    if (!icon_) return {};
    HICON badged = nullptr;
    if (badge) {
        // Drawn from the plain icon each time, so a count of 3 replaces a 2 instead of covering
        // it. A failure returns before badged_ changes, and the old badge stays.
        auto plain = rgba_of_icon(icon_);
        badged = plain ? icon_from_rgba(compose_badge(std::move(*plain), *badge)) : nullptr;
        if (!badged) return Erro{"Não foi possível criar o ícone do contador."};
    }
    // Stored even while the icon is not in the area, since add reads it through shown_icon.
    HICON previous = std::exchange(badged_, badged);
    Status shown;
    if (added_) {
        NOTIFYICONDATAW data = icon_data(window_);
        data.uFlags = NIF_ICON;
        data.hIcon = shown_icon();
        if (!::Shell_NotifyIconW(NIM_MODIFY, &data)) shown = Erro{"A área de notificação recusou o ícone do contador."};
    }
    // Only once the shell has the new one: it draws from the handle it holds.
    if (previous) ::DestroyIcon(previous);
    return shown;
}

void show_badge_in_tray(const std::optional<platform::RgbaImage>& badge) {
    current_badge() = badge;
    auto& trays = live_trays();
    std::erase_if(trays, [](const std::weak_ptr<Win32Tray>& tray) { return tray.expired(); });
    for (const auto& weak : trays)
        if (auto tray = weak.lock()) (void)tray->show_badge(badge);
}

void Win32Tray::remove() {
    // Makes a second call harmless, as when the destructor follows an explicit remove.
    if (!added_) return;
    NOTIFYICONDATAW data = icon_data(window_);
    ::Shell_NotifyIconW(NIM_DELETE, &data);
    added_ = false;
}

// Only the stored item changes; open_menu draws the mark for Check items alone. Choosing an item
// does not toggle it, so the owner has to call this.
Status Win32Tray::set_checked(const std::string& item_id, bool checked) {
    // The menu is built from these items each time it opens.
    for (auto& item : spec_.menu)
        if (item.id == item_id) {
            item.checked = checked;
            return {};
        }
    return Erro{"Item de menu desconhecido: " + item_id};
}

Status Win32Tray::show_balloon(const std::string& title, const std::string& body) {
    if (!added_) return Erro{"Sem ícone na área de notificação para mostrar a notificação."};
    NOTIFYICONDATAW data = balloon_request(window_, ICON_ID, icon_, title, body);
    if (!::Shell_NotifyIconW(NIM_MODIFY, &data)) return Erro{"A área de notificação recusou a notificação."};
    return {};
}

void Win32Tray::open_menu(POINT at) {
    MenuHandle owned_menu(::CreatePopupMenu());
    const HMENU menu = owned_menu.get();
    for (std::size_t i = 0; i < spec_.menu.size(); ++i) {
        const auto& item = spec_.menu[i];
        // Separators use up an index but get no command, which keeps command minus FIRST_COMMAND
        // equal to the position in spec_.menu.
        if (item.kind == platform::TrayMenuItem::Kind::Separator) {
            ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
            continue;
        }
        UINT flags = MF_STRING;
        if (item.kind == platform::TrayMenuItem::Kind::Check && item.checked) flags |= MF_CHECKED;
        ::AppendMenuW(menu, flags, FIRST_COMMAND + i, largo_de_utf8(item.text).c_str());
    }
    // Without the foreground the menu would not close when the user clicks
    // elsewhere.
    ::SetForegroundWindow(window_);
    // TPM_RETURNCMD makes the call wait for the menu to close and return the command instead of
    // sending WM_COMMAND. The WM_NULL posted afterwards is the customary nudge that lets a
    // notification-area menu close properly.
    const UINT chosen = static_cast<UINT>(::TrackPopupMenuEx(
        menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON | TPM_BOTTOMALIGN, at.x, at.y, window_, nullptr));
    ::PostMessageW(window_, WM_NULL, 0, 0);
    owned_menu.close();
    if (chosen >= FIRST_COMMAND && chosen - FIRST_COMMAND < spec_.menu.size() && handlers_.on_menu)
        handlers_.on_menu(spec_.menu[chosen - FIRST_COMMAND].id);
}

LRESULT CALLBACK Win32Tray::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // Brings the object's pointer, passed through CreateWindowExW. window_ is set here because
    // handle_message uses it before CreateWindowExW has returned. Messages that come before this
    // one find no pointer and get the default handling.
    if (message == WM_NCCREATE) {
        auto* self = static_cast<Win32Tray*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
        self->window_ = window;
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<Win32Tray*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self) return ::DefWindowProcW(window, message, wparam, lparam);
    return self->handle_message(message, wparam, lparam);
}

LRESULT Win32Tray::handle_message(UINT message, WPARAM wparam, LPARAM lparam) {
    using platform::TrayEvent;
    // RegisterWindowMessageW returns 0 on failure, and 0 is also WM_NULL, which open_menu posts;
    // the second test keeps the two apart.
    if (message == taskbar_created_ && taskbar_created_ != 0) {
        // Explorer started again with an empty notification area. Other
        // programs broadcast this too, while the icon is still there: taken
        // out first, it is added whichever it was.
        NOTIFYICONDATAW data = icon_data(window_);
        ::Shell_NotifyIconW(NIM_DELETE, &data);
        // add sets this again only if the shell accepts the icon; it sends shown_icon, so a badge
        // survives the restart.
        added_ = false;
        add();
        return 0;
    }
    if (message != TRAY_MESSAGE) return ::DefWindowProcW(window_, message, wparam, lparam);
    // Read as signed values: on a monitor left of or above the primary one the coordinates are
    // negative.
    const POINT at{GET_X_LPARAM(wparam), GET_Y_LPARAM(wparam)};
    auto report = [this](const TrayEvent& e) {
        if (handlers_.on_event) handlers_.on_event(e);
    };
    switch (LOWORD(lparam)) {
    case WM_LBUTTONDOWN:
        report(event(TrayEvent::Kind::Click, TrayEvent::Button::Left, TrayEvent::State::Pressed));
        break;
    // Version 4 follows the button's release with NIN_SELECT: only one of
    // them is the click.
    case WM_LBUTTONUP:
    case NIN_KEYSELECT:
        report(event(TrayEvent::Kind::Click, TrayEvent::Button::Left, TrayEvent::State::Released));
        if (spec_.menu_on_left_click) open_menu(at);
        break;
    case WM_LBUTTONDBLCLK:
        report(event(TrayEvent::Kind::DoubleClick, TrayEvent::Button::Left, TrayEvent::State::None));
        break;
    case WM_RBUTTONDOWN:
        report(event(TrayEvent::Kind::Click, TrayEvent::Button::Right, TrayEvent::State::Pressed));
        break;
    case WM_RBUTTONUP:
        report(event(TrayEvent::Kind::Click, TrayEvent::Button::Right, TrayEvent::State::Released));
        break;
    // Under version 4 the right button and the keyboard both end here, so WM_RBUTTONUP only
    // reports and does not open the menu a second time.
    case WM_CONTEXTMENU:
        open_menu(at);
        break;
    case WM_MOUSEMOVE:
        report(event(TrayEvent::Kind::Move, TrayEvent::Button::None, TrayEvent::State::None));
        break;
    default:
        break;
    }
    return 0;
}

}  // namespace quadrel::win32
