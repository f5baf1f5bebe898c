/*
 * Looks an address's scheme up in the registry and, if it is registered as a URL protocol, passes
 * the whole address to the shell. Failures come back as an Erro for the caller to show.
 */
#include "platform/win32/default_handler.h"

#include <windows.h>
#include <shellapi.h>

#include "platform/win32/url_scheme_registration.h"
#include "system/win32/util/texto_largo.h"

namespace quadrel::win32 {

std::wstring url_scheme(std::string_view url) {
    const auto colon = url.find(':');
    // A colon at 0 (":x") or 1 ("C:/a") gives no scheme; "ab:c" has it at 2 and passes.
    if (colon == std::string_view::npos || colon < 2) return {};
    return scheme_key_name(url.substr(0, colon));
}

Status open_with_registered_handler(const std::string& url) {
    const std::wstring scheme = url_scheme(url);
    if (scheme.empty()) return Erro{"Endereço sem esquema: " + url};
    // With no buffer given, this only asks whether the value exists.
    if (::RegGetValueW(HKEY_CLASSES_ROOT, scheme.c_str(), L"URL Protocol", RRF_RT_ANY, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS)
        return Erro{"Nenhum programa abre este endereço."};
    SHELLEXECUTEINFOW execute{};
    execute.cbSize = sizeof execute;
    // Keeps the shell from showing its own error box.
    execute.fMask = SEE_MASK_FLAG_NO_UI;
    execute.lpVerb = L"open";
    const std::wstring target = largo_de_utf8(url);
    execute.lpFile = target.c_str();
    execute.nShow = SW_SHOWNORMAL;
    if (!::ShellExecuteExW(&execute)) return Erro{"Nenhum programa abre este endereço."};
    return {};
}

}  // namespace quadrel::win32
