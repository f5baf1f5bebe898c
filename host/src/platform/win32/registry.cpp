/*
 * Writes, looks up and deletes single values under HKEY_CURRENT_USER, and supplies this process's
 * path and command-line quoting. Each registry function opens or queries the key by itself and
 * turns an unexpected status into an Erro with the system's text. Absence is an ordinary outcome
 * for the lookup and the deletion, not an error.
 */
#include "platform/win32/registry.h"

#include <windows.h>

#include "system/win32/util/handle.h"
#include "system/win32/util/texto_erro_sistema.h"

namespace quadrel::win32 {

Status write_user_text(const std::wstring& key, const std::wstring& name, const std::wstring& value) {
    RegistryKey handle;
    LSTATUS status = ::RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                       KEY_SET_VALUE, nullptr, handle.put(), nullptr);
    if (status != ERROR_SUCCESS) return Erro{texto_erro_sistema(static_cast<unsigned long>(status))};
    // The size is in bytes and includes the terminating null: "ab" gives (2 + 1) * 2 = 6.
    const auto bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
    status = ::RegSetValueExW(handle.get(), name.empty() ? nullptr : name.c_str(), 0, REG_SZ,
                              reinterpret_cast<const BYTE*>(value.c_str()), bytes);
    handle.close();
    if (status != ERROR_SUCCESS) return Erro{texto_erro_sistema(static_cast<unsigned long>(status))};
    return {};
}

Result<bool> user_value_present(const std::wstring& key, const std::wstring& name) {
    // With no buffers for type or data, the call only tests for presence, whatever the value's
    // type.
    const LSTATUS status = ::RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name.empty() ? nullptr : name.c_str(),
                                          RRF_RT_ANY, nullptr, nullptr, nullptr);
    if (status == ERROR_SUCCESS) return true;
    if (status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND) return false;
    return Erro{texto_erro_sistema(static_cast<unsigned long>(status))};
}

Status delete_user_value(const std::wstring& key, const std::wstring& name) {
    RegistryKey handle;
    LSTATUS status = ::RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_SET_VALUE, handle.put());
    if (status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND) return {};
    if (status != ERROR_SUCCESS) return Erro{texto_erro_sistema(static_cast<unsigned long>(status))};
    status = ::RegDeleteValueW(handle.get(), name.empty() ? nullptr : name.c_str());
    handle.close();
    if (status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND) return {};
    return Erro{texto_erro_sistema(static_cast<unsigned long>(status))};
}

std::wstring own_executable() {
    // Long paths exceed MAX_PATH; the call truncates silently, so grow until
    // the whole path fits.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        // A truncated path returns n equal to the buffer size, so only a smaller n is complete;
        // 260 characters grow to 520, then 1040.
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::wstring quoted(const std::wstring& text) {
    // A path holds no quotation marks; what matters is that spaces and a
    // trailing backslash stay inside the one argument.
    std::wstring result = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : text) {
        if (c == L'\\') {
            ++backslashes;
        } else if (c == L'"') {
            // The run's backslashes are already written once; this doubles them and adds one to
            // escape the quotation mark. One backslash before a mark thus becomes three.
            result.append(backslashes + 1, L'\\');
            backslashes = 0;
        } else {
            backslashes = 0;
        }
        result += c;
    }
    result.append(backslashes, L'\\');
    result += L'"';
    return result;
}

}  // namespace quadrel::win32
