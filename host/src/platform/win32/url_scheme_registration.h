// Making this program the user's handler of its link schemes: a key per
// scheme under HKCU\Software\Classes marked "URL Protocol", whose open
// command runs the executable with the link as its only argument. Written at
// every start, so a moved or updated executable keeps receiving links.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace quadrel::win32 {

inline constexpr const wchar_t* USER_CLASSES_KEY = L"Software\\Classes";

// The scheme in lower case; empty when the text is not a URL scheme (a
// letter, then letters, digits, "+", "-", ".").
std::wstring scheme_key_name(std::string_view scheme);

// "<executable>" "%1"
std::wstring open_command(const std::wstring& executable);

// Stops at the first failing scheme; nothing is written when any scheme is
// invalid. classes_key is below HKEY_CURRENT_USER.
Status register_url_schemes_for_user(const std::wstring& classes_key, const std::wstring& executable,
                                     const std::vector<std::string>& schemes);

}  // namespace quadrel::win32
