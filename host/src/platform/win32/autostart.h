// Start with Windows: a value under the user's Run key, which Explorer reads
// at every logon and runs as a command line. Present means the value exists.
#pragma once

#include <string>

#include "platform/result.h"

namespace quadrel::win32 {

inline constexpr const wchar_t* RUN_KEY = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// The command line that starts executable with "--minimized".
std::wstring autostart_command(const std::wstring& executable);

// value_name: the application identifier, one value per program.
Result<bool> autostart_present(const std::wstring& value_name);
Status enable_autostart_value(const std::wstring& value_name, const std::wstring& executable);
Status disable_autostart_value(const std::wstring& value_name);

}  // namespace quadrel::win32
