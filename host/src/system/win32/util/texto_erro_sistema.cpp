/*
 * Turns a Windows error code into one UTF-8 string: the system's own message, or "Error 1234" when
 * it has none for 1234.
 */
#include "system/win32/util/texto_erro_sistema.h"

#include <windows.h>

#include "system/win32/util/texto_largo.h"

namespace quadrel {

std::string texto_erro_sistema(unsigned long codigo) {
    wchar_t* texto = nullptr;
    const DWORD n = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        codigo, 0, reinterpret_cast<wchar_t*>(&texto), 0, nullptr);
    std::wstring largo = n ? std::wstring(texto, n) : L"Error " + std::to_wstring(codigo);
    // FormatMessageW allocated this buffer; largo already holds its copy.
    if (texto) ::LocalFree(texto);
    // System messages usually end in "\r\n".
    while (!largo.empty() && (largo.back() == L'\n' || largo.back() == L'\r' || largo.back() == L' '))
        largo.pop_back();
    return utf8_de_largo(largo);
}

}  // namespace quadrel
