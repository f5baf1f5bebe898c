/*
 * Reads the user's Windows display languages, orders them for spell checking and writes the result
 * into the options a WebView2 environment is created with. The functions form a chain: the list
 * from user_languages feeds spelling_languages, whose result give_spelling_languages stores, so
 * all of it has to happen before the environment is made.
 */
#include "platform/win32/spell_checking.h"

#include <windows.h>

#include <algorithm>

#include "app/idiomas_ortografia.h"
#include "platform/win32/com_callback.h"
#include "system/win32/util/texto_largo.h"

namespace quadrel::win32 {
namespace {

// Windows names a language with hyphens, the dictionaries' names (and the
// rule that orders them) with underscores.
std::string with(std::string name, char from, char to) {
    std::replace(name.begin(), name.end(), from, to);
    return name;
}

}  // namespace

std::vector<std::string> user_languages() {
    ULONG count = 0;
    ULONG size = 0;
    // The call without a buffer only asks for the length, closing nulls included; the second one
    // fills the buffer.
    if (!::GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, nullptr, &size) || size == 0) return {};
    std::wstring names(size, L'\0');
    if (!::GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, names.data(), &size)) return {};
    // One name after another, each ended by a null, the list by another.
    std::vector<std::string> languages;
    // For "pt-BR\0en-US\0\0" start goes 0, 6, 12, and the null at 12 ends the loop.
    for (std::size_t start = 0; start < names.size() && names[start] != L'\0';) {
        const std::size_t end = names.find(L'\0', start);
        languages.push_back(utf8_de_largo(names.substr(start, end - start)));
        start = end == std::wstring::npos ? names.size() : end + 1;
    }
    return languages;
}

std::vector<std::string> spelling_languages(const std::vector<std::string>& windows_names) {
    std::vector<std::string> names;
    for (const auto& name : windows_names) names.push_back(with(name, '-', '_'));
    std::vector<std::string> languages = idiomas_ortografia(names);
    for (auto& language : languages) language = with(language, '_', '-');
    return languages;
}

HRESULT give_spelling_languages(ICoreWebView2EnvironmentOptions* options, const std::vector<std::string>& languages) {
    if (languages.empty()) return S_OK;
    HRESULT result = options->put_Language(largo_de_utf8(languages.front()).c_str());
    if (FAILED(result)) return result;
    std::wstring arguments;
    LPWSTR given = nullptr;
    // Setting the arguments replaces the whole string, so those already there are read first and
    // kept in front.
    if (SUCCEEDED(options->get_AdditionalBrowserArguments(&given)) && given) arguments = take_engine_text(given);
    if (!arguments.empty()) arguments += L' ';
    arguments += L"--accept-lang=";
    // The languages pt-BR and en-US after an existing --x give "--x --accept-lang=pt-BR,en-US".
    for (std::size_t i = 0; i < languages.size(); ++i) {
        if (i) arguments += L',';
        arguments += largo_de_utf8(languages[i]);
    }
    return options->put_AdditionalBrowserArguments(arguments.c_str());
}

}  // namespace quadrel::win32
