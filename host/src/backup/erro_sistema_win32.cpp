/*
 * Turns a Windows error number into an Erro holding the system's message as UTF-8, without the
 * line break that ends such messages.
 */
#include <windows.h>

#include "backup/erro_sistema.h"
#include "util/texto_largo.h"

namespace quadrel::backup {

// The system's text in the user's language, as Explorer would show it.
Erro erro_do_sistema(int numero) {
    wchar_t* texto = nullptr;
    // The system allocates the buffer and stores its address in texto, so LocalFree must release
    // it. Inserts are ignored because no arguments are passed for them.
    const DWORD n = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(numero), 0, reinterpret_cast<wchar_t*>(&texto), 0, nullptr);
    std::wstring largo = n ? std::wstring(texto, n) : L"Error " + std::to_wstring(static_cast<DWORD>(numero));
    if (texto) ::LocalFree(texto);
    while (!largo.empty() && (largo.back() == L'\n' || largo.back() == L'\r' || largo.back() == L' '))
        largo.pop_back();
    return Erro{utf8_de_largo(largo)};
}

}  // namespace quadrel::backup
