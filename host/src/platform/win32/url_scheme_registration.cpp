/*
 * Turns link schemes into lower-case key names and writes under each the values that make the
 * executable their handler. Names are gathered in a first pass and written in a second;
 * scheme_key_name answers a bad scheme with an empty string, which ends the first pass with an
 * error.
 */
#include "platform/win32/url_scheme_registration.h"

#include "platform/win32/registry.h"

namespace quadrel::win32 {

namespace {

// ASCII ranges instead of the locale-dependent isalpha: a byte of an accented UTF-8 letter is no
// letter here.
bool letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::wstring scheme_key_name(std::string_view scheme) {
    // "Web+App" gives "web+app"; "9p" fails on its first character and "a:b" on the colon.
    if (scheme.empty() || !letter(scheme.front())) return {};
    std::wstring name;
    for (char c : scheme) {
        if (!letter(c) && !digit(c) && c != '+' && c != '-' && c != '.') return {};
        name += static_cast<wchar_t>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return name;
}

std::wstring open_command(const std::wstring& executable) { return quoted(executable) + L" \"%1\""; }

Status register_url_schemes_for_user(const std::wstring& classes_key, const std::wstring& executable,
                                     const std::vector<std::string>& schemes) {
    if (executable.empty()) return Erro{"Não foi possível localizar o executável do programa."};
    std::vector<std::wstring> names;
    for (const auto& scheme : schemes) {
        names.push_back(scheme_key_name(scheme));
        if (names.back().empty()) return Erro{"Esquema de link inválido: " + scheme};
    }
    for (const auto& name : names) {
        const std::wstring key = classes_key + L"\\" + name;
        // Explorer treats a class as a link scheme only with this value
        // present; its content is not read.
        Status status = write_user_text(key, L"", L"URL:" + name);
        // After a failure the remaining writes are skipped and the error is returned; what was
        // already written stays.
        if (status) status = write_user_text(key, L"URL Protocol", L"");
        if (status) status = write_user_text(key + L"\\DefaultIcon", L"", quoted(executable) + L",0");
        if (status) status = write_user_text(key + L"\\shell\\open\\command", L"", open_command(executable));
        if (!status) return status;
    }
    return {};
}

}  // namespace quadrel::win32
