// The lock between copies of the program, with a second real process
// (instance_holder, built beside this program) on the other side.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/registry.h"
#include "platform/win32/single_instance.h"

namespace quadrel::win32 {
namespace {

std::wstring beside_me(const std::wstring& name) {
    std::wstring path = own_executable();
    return path.substr(0, path.find_last_of(L"\\/") + 1) + name;
}

struct Started {
    HANDLE process = nullptr;
};

// Starts the holder in folder cwd with these arguments.
HANDLE start_holder(const std::wstring& arguments, const std::wstring& cwd) {
    std::wstring command = quoted(beside_me(L"instance_holder.exe")) + L" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          cwd.empty() ? nullptr : cwd.c_str(), &startup, &info))
        return nullptr;
    ::CloseHandle(info.hThread);
    return info.hProcess;
}

std::string read_file(const std::wstring& path) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Serves this thread's messages until the condition holds or 20 s pass.
template <class Condition>
bool pump_until(Condition condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    return true;
}

std::wstring temp_folder() {
    wchar_t path[MAX_PATH];
    ::GetTempPathW(MAX_PATH, path);
    return path;
}

TEST(WindowsSingleInstance, HandoverPayloadKeepsEveryArgument) {
    const Handover cases[] = {
        {{"C:\\q.exe", "orvalis://room/abc", "", "ação ☃ 𝄞"}, "C:\\Usuários\\ana"},
        {{}, ""},
        {{"só"}, ""},
    };
    for (const auto& handover : cases) {
        const auto payload = encode_handover(handover);
        auto back = decode_handover(payload.data(), payload.size() * sizeof(wchar_t));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->args, handover.args);
        EXPECT_EQ(back->cwd, handover.cwd);
    }
    const wchar_t unterminated[] = {L'a', L'b'};
    EXPECT_FALSE(decode_handover(unterminated, sizeof unterminated));
    EXPECT_FALSE(decode_handover(L"ab", 3)) << "half a character";
    EXPECT_FALSE(decode_handover(nullptr, 0));
}

TEST(WindowsSingleInstance, KeyIsTheIdentifierAndTheUsersSid) {
    const std::wstring key = instance_key("com.orvalis.quadrel");
    EXPECT_EQ(key.rfind(L"com.orvalis.quadrel.S-1-", 0), 0u) << std::string(key.begin(), key.end());
    EXPECT_EQ(key, L"com.orvalis.quadrel." + process_user_sid(::GetCurrentProcessId()));
}

TEST(WindowsSingleInstance, ASecondLaunchHandsItsArgumentsAndFolderToTheFirstAndEndsWithZero) {
    const std::string identifier = "com.orvalis.quadrel.unit-test-handover";
    std::vector<Handover> arrived;
    auto first = SingleInstance::claim(identifier, {{"first.exe"}, "C:\\"},
                                       [&arrived](Handover h) { arrived.push_back(std::move(h)); });
    ASSERT_TRUE(first) << first.mensagem();
    ASSERT_TRUE(first.valor()) << "nothing else holds this identifier";

    const std::wstring cwd = temp_folder();
    HANDLE second = start_holder(L"com.orvalis.quadrel.unit-test-handover nao-usado orvalis://room/sala-1 \"ação 2\"", cwd);
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(pump_until([&] { return ::WaitForSingleObject(second, 0) == WAIT_OBJECT_0; }));
    DWORD status = 99;
    ::GetExitCodeProcess(second, &status);
    ::CloseHandle(second);
    EXPECT_EQ(status, 0u);

    ASSERT_EQ(arrived.size(), 1u);
    ASSERT_EQ(arrived[0].args.size(), 5u);
    EXPECT_NE(arrived[0].args[0].find("instance_holder"), std::string::npos);
    EXPECT_EQ(arrived[0].args[3], "orvalis://room/sala-1");
    EXPECT_EQ(arrived[0].args[4], "ação 2");
    // GetTempPath ends with a separator, the working folder does not.
    std::string expected_cwd(cwd.begin(), cwd.end());
    if (!expected_cwd.empty() && expected_cwd.back() == '\\') expected_cwd.pop_back();
    EXPECT_EQ(arrived[0].cwd, expected_cwd);

    // Another identifier is another program: it runs as its own first copy.
    auto other = SingleInstance::claim("com.orvalis.outro.unit-test", {}, nullptr);
    ASSERT_TRUE(other);
    EXPECT_TRUE(other.valor());

    // Once the first copy is gone, the next launch is the first.
    first.valor().reset();
    auto again = SingleInstance::claim(identifier, {}, nullptr);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again.valor());
}

TEST(WindowsSingleInstance, ACopyThatCrashedLeavesNoLockBehind) {
    const std::string identifier = "com.orvalis.quadrel.unit-test-crash";
    const std::wstring report = temp_folder() + L"quadrel-holder-report.txt";
    ::DeleteFileW(report.c_str());
    HANDLE holder = start_holder(L"com.orvalis.quadrel.unit-test-crash " + quoted(report), L"");
    ASSERT_NE(holder, nullptr);
    ASSERT_TRUE(pump_until([&] { return read_file(report) == "first\n"; }));

    // While it runs, a launch here goes to it.
    auto second = SingleInstance::claim(identifier, {{"x.exe", "orvalis://room/z"}, "C:\\"}, nullptr);
    ASSERT_TRUE(second) << second.mensagem();
    EXPECT_FALSE(second.valor());
    ASSERT_TRUE(pump_until([&] { return read_file(report).find("arg orvalis://room/z\n") != std::string::npos; }));

    ::TerminateProcess(holder, 9);
    ::WaitForSingleObject(holder, INFINITE);
    ::CloseHandle(holder);
    auto next = SingleInstance::claim(identifier, {}, nullptr);
    ASSERT_TRUE(next) << next.mensagem();
    EXPECT_TRUE(next.valor());
    ::DeleteFileW(report.c_str());
}

}  // namespace
}  // namespace quadrel::win32
