/*
 * Appends each line to the log as UTF-8, opening and closing the file every time, so no handle is
 * held between calls and the file can be read while the program runs.
 */
#include "webview_standin/registro.h"

#include <windows.h>

#include <mutex>

#include "system/win32/util/texto_largo.h"

namespace standin {

void registrar(const std::wstring& linha) {
    static std::mutex guarda;
    wchar_t caminho[MAX_PATH];
    const DWORD tamanho = ::GetEnvironmentVariableW(L"QUADREL_STANDIN_LOG", caminho, MAX_PATH);
    // 0 means unset or empty; MAX_PATH or more means that the path didn't fit and the buffer can't
    // be used.
    if (tamanho == 0 || tamanho >= MAX_PATH) return;
    const std::string utf8 = quadrel::utf8_de_largo(linha + L"\n");
    // Keeps lines from different threads of this process apart.
    std::lock_guard trava(guarda);
    HANDLE arquivo = ::CreateFileW(caminho, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (arquivo == INVALID_HANDLE_VALUE) return;
    DWORD escritos = 0;
    ::WriteFile(arquivo, utf8.data(), static_cast<DWORD>(utf8.size()), &escritos, nullptr);
    ::CloseHandle(arquivo);
}

std::wstring escapado(const std::wstring& texto) {
    std::wstring saida;
    saida.reserve(texto.size());
    for (wchar_t c : texto) {
        // Doubling the backslash keeps a typed \n, written \\n, distinct from a real line feed,
        // written \n.
        if (c == L'\\') saida += L"\\\\";
        else if (c == L'\n') saida += L"\\n";
        else if (c == L'\r') saida += L"\\r";
        else saida += c;
    }
    return saida;
}

}  // namespace standin
