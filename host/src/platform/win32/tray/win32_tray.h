// The tray icon in the notification area, with its menu. A hidden top-level
// window receives its clicks and the broadcast that Explorer started again,
// after which the icon is added anew.
#pragma once

#include <windows.h>

#include <memory>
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

private:
    Win32Tray() = default;
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT handle_message(UINT message, WPARAM wparam, LPARAM lparam);
    bool add();
    void open_menu(POINT at);

    platform::TraySpec spec_;
    platform::TrayHandlers handlers_;
    HICON icon_ = nullptr;
    HWND window_ = nullptr;
    UINT taskbar_created_ = 0;
    bool added_ = false;
};

}  // namespace quadrel::win32
