// The per-user registrations read back straight from the registry, not
// through the code that wrote them.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/win32/autostart.h"
#include "platform/win32/registry.h"
#include "platform/win32/url_scheme_registration.h"

namespace quadrel::win32 {
namespace {

// Looks only under HKEY_CURRENT_USER, and a null name reads the key's default value. Every failure
// gives nullopt: an absent key or value, a type other than REG_SZ, or text too long for the
// buffer.
std::optional<std::wstring> read_text(const std::wstring& key, const wchar_t* name) {
    wchar_t buffer[1024];
    // RegGetValueW counts this size in bytes, not characters, and also terminates the string it
    // returns, so the buffer can be used as it is.
    DWORD size = sizeof buffer;
    if (::RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_REG_SZ, nullptr, buffer, &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    return std::wstring(buffer);
}

TEST(WindowsRegistrations, QuotingKeepsEveryPathOneArgument) {
    const struct {
        const wchar_t* path;
        const wchar_t* expected;
    } cases[] = {
        {L"C:\\Programas\\Quadrel\\orvalis-quadrel.exe", L"\"C:\\Programas\\Quadrel\\orvalis-quadrel.exe\""},
        {L"C:\\Pasta com espaço\\q.exe", L"\"C:\\Pasta com espaço\\q.exe\""},
        {L"C:\\fim\\", L"\"C:\\fim\\\\\""},
        {L"a\"b", L"\"a\\\"b\""},
        {L"a\\\"b", L"\"a\\\\\\\"b\""},
    };
    for (const auto& c : cases) EXPECT_EQ(quoted(c.path), c.expected) << std::wstring(c.path).size();
}

TEST(WindowsRegistrations, StartWithWindowsIsARunValueThatComesAndGoes) {
    const std::wstring name = L"com.orvalis.quadrel.unit-test";
    const std::wstring exe = L"C:\\Pasta com espaço\\orvalis-quadrel.exe";
    // Clears what an interrupted run may have left, so the absence checks below start from a known
    // state.
    ASSERT_TRUE(disable_autostart_value(name));
    EXPECT_FALSE(read_text(RUN_KEY, name.c_str()));
    // Two answers in one: the result itself says whether the query worked, valor() whether the
    // entry is there.
    auto present = autostart_present(name);
    ASSERT_TRUE(present);
    EXPECT_FALSE(present.valor());

    ASSERT_TRUE(enable_autostart_value(name, exe));
    EXPECT_EQ(read_text(RUN_KEY, name.c_str()), L"\"C:\\Pasta com espaço\\orvalis-quadrel.exe\" --minimized");
    present = autostart_present(name);
    ASSERT_TRUE(present);
    EXPECT_TRUE(present.valor());
    // Enabling twice leaves one value, the same.
    ASSERT_TRUE(enable_autostart_value(name, exe));
    EXPECT_EQ(read_text(RUN_KEY, name.c_str()), L"\"C:\\Pasta com espaço\\orvalis-quadrel.exe\" --minimized");

    ASSERT_TRUE(disable_autostart_value(name));
    EXPECT_FALSE(read_text(RUN_KEY, name.c_str()));
    EXPECT_FALSE(autostart_present(name).valor());
    EXPECT_TRUE(disable_autostart_value(name)) << "removing an absent value succeeds";
    EXPECT_FALSE(enable_autostart_value(name, L"")) << "no executable, no entry";
    EXPECT_FALSE(read_text(RUN_KEY, name.c_str()));
}

TEST(WindowsRegistrations, SchemeOpensTheExecutableWithTheLinkAsItsOnlyArgument) {
    const std::wstring classes = L"Software\\QuadrelUnitTest\\Classes";
    ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\QuadrelUnitTest");
    const std::wstring exe = L"C:\\Pasta com espaço\\orvalis-quadrel.exe";

    ASSERT_TRUE(register_url_schemes_for_user(classes, exe, {"Orvalis", "orvalis-beta"}));
    for (const std::wstring scheme : {L"orvalis", L"orvalis-beta"}) {
        const std::wstring key = classes + L"\\" + scheme;
        // Registry key names ignore case, so finding the key proves nothing about "Orvalis" being
        // lowered; this text, compared exactly, does.
        EXPECT_EQ(read_text(key, nullptr), L"URL:" + scheme);
        // An empty value must exist here: an absent one would read as nullopt, which differs from
        // an empty string.
        EXPECT_EQ(read_text(key, L"URL Protocol"), L"");
        EXPECT_EQ(read_text(key + L"\\shell\\open\\command", nullptr),
                  L"\"C:\\Pasta com espaço\\orvalis-quadrel.exe\" \"%1\"");
    }

    // Renewed at every start: a moved executable takes over the command.
    ASSERT_TRUE(register_url_schemes_for_user(classes, L"D:\\novo\\q.exe", {"orvalis"}));
    EXPECT_EQ(read_text(classes + L"\\orvalis\\shell\\open\\command", nullptr), L"\"D:\\novo\\q.exe\" \"%1\"");

    // An invalid scheme anywhere in the list: nothing written at all.
    for (const char* bad : {"", "1abc", "a b", "a/b", "á"}) {
        // The valid scheme comes first, so code that wrote each one as it checked it would leave
        // the key looked for below.
        EXPECT_FALSE(register_url_schemes_for_user(classes, exe, {"valido", bad})) << bad;
        EXPECT_FALSE(read_text(classes + L"\\valido", nullptr)) << bad;
    }
    ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\QuadrelUnitTest");
}

}  // namespace
}  // namespace quadrel::win32
