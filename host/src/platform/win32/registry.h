// The few registry operations the per-user registrations need, on
// HKEY_CURRENT_USER alone: nothing of this program is machine-wide.
#pragma once

#include <string>

#include "platform/result.h"

namespace quadrel::win32 {

// Creates the key when missing. An empty name is the key's default value.
Status write_user_text(const std::wstring& key, const std::wstring& name, const std::wstring& value);
// Whether the value exists; a missing key is just as much "absent".
Result<bool> user_value_present(const std::wstring& key, const std::wstring& name);
// Removing a value that is already absent succeeds.
Status delete_user_value(const std::wstring& key, const std::wstring& name);

// The executable this process runs, as the system knows it.
std::wstring own_executable();

// An argument quoted for the command line Windows hands to a program.
std::wstring quoted(const std::wstring& text);

}  // namespace quadrel::win32
