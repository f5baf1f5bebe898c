/*
 * Each conversion calls Windows twice: once without a buffer to learn the length, then again to
 * fill a string of that size.
 */
#include "system/win32/util/texto_largo.h"

#include <windows.h>

namespace quadrel {

std::wstring largo_de_utf8(std::string_view texto) {
    // The API treats a zero length as an error, so empty text never reaches it.
    if (texto.empty()) return {};
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, texto.data(), static_cast<int>(texto.size()), nullptr, 0);
    std::wstring largo(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, texto.data(), static_cast<int>(texto.size()), largo.data(), n);
    return largo;
}

std::string utf8_de_largo(std::wstring_view texto) {
    if (texto.empty()) return {};
    const int n =
        ::WideCharToMultiByte(CP_UTF8, 0, texto.data(), static_cast<int>(texto.size()), nullptr, 0, nullptr, nullptr);
    // Counted in bytes, with no terminator since the input length is explicit: L"é" is one unit
    // but gives 2.
    std::string utf8(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, texto.data(), static_cast<int>(texto.size()), utf8.data(), n, nullptr, nullptr);
    return utf8;
}

}  // namespace quadrel
