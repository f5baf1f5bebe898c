// UTF-8, the host's text everywhere, and the UTF-16 the Windows API takes.
// Windows only.
#pragma once

#include <string>
#include <string_view>

namespace quadrel {

std::wstring largo_de_utf8(std::string_view texto);
std::string utf8_de_largo(std::wstring_view texto);

}  // namespace quadrel
