// Addresses handed to the program Windows has for their scheme.
#pragma once

#include <string>
#include <string_view>

#include "platform/result.h"

namespace quadrel::win32 {

// The scheme of an absolute URL in lower case; empty when there is none.
// One letter is a drive ("C:/…"), never a scheme: the shell would run such
// a path as a program.
std::wstring url_scheme(std::string_view url);

// Only a scheme registered as a URL protocol ("URL Protocol" under its
// class) is handed on, so the shell opens a link and never runs a file.
Status open_with_registered_handler(const std::string& url);

}  // namespace quadrel::win32
