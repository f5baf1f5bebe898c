// The tray icon in the notification area, with its menu. A hidden top-level
// window receives its clicks and the broadcast that Explorer started again,
// after which the icon is added anew.
#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace quadrel::win32 {

class Win32Tray final : public platform::Tray {
public:
    // Main thread only.
    static Result<std::shared_ptr<Win32Tray>> create(const platform::TraySpec& spec, platform::TrayHandlers handlers,
                                                     HICON icon);
    ~Win32Tray() override;

    Status set_checked(const std::string& item_id, bool checked) override;
    // Hands a notification to the system as this icon's balloon.
    Status show_balloon(const std::string& title, const std::string& body);
    // Takes the icon out of the notification area now (before the process
    // is replaced, which would leave it behind until the pointer passes).
    void remove();

    HWND window() const { return window_; }
    // The counter over the icon, as over the taskbar button; nullopt takes
    // it away. Main thread only.
    Status show_badge(const std::optional<platform::RgbaImage>& badge);

private:
    Win32Tray() = default;
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT handle_message(UINT message, WPARAM wparam, LPARAM lparam);
    bool add();
    HICON shown_icon() const { return badged_ ? badged_ : icon_; }
    void open_menu(POINT at);

    platform::TraySpec spec_;
    platform::TrayHandlers handlers_;
    HICON icon_ = nullptr;
    HICON badged_ = nullptr;  // the icon with the counter, ours to destroy
    HWND window_ = nullptr;
    UINT taskbar_created_ = 0;
    bool added_ = false;
};

// The counter on every tray icon of the process, and on those made later:
// the badge the page set shows in the tray while the window is hidden too.
// Main thread only.
void show_badge_in_tray(const std::optional<platform::RgbaImage>& badge);

}  // namespace quadrel::win32
