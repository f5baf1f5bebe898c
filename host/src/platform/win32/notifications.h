// Notifications as the tray icon's balloon. Windows 10 and later show a
// balloon as a toast of the program that owns the icon, under the identity
// the process set for itself (SetCurrentProcessExplicitAppUserModelID), with
// no shortcut or package that WinRT toasts would need; older systems show
// the classic balloon. Without a tray icon there is nothing to show it on.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <string>

namespace quadrel::win32 {

// The request that shows title and body from the icon (window, id); a text
// longer than its field's room is cut at a character boundary and ends in
// an ellipsis. The balloon carries the
// program's own icon and keeps quiet while the user is in quiet time.
NOTIFYICONDATAW balloon_request(HWND window, UINT id, HICON icon, const std::string& title, const std::string& body);

}  // namespace quadrel::win32
