// The lock between copies of the program and the pipe a later copy hands
// its launch over on, with a second real process (instance_holder, built
// beside this program) on the other side.
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/handover_pipe.h"
#include "platform/win32/main_thread.h"
#include "platform/win32/registry.h"
#include "platform/win32/single_instance.h"

namespace quadrel::win32 {
namespace {

std::wstring beside_me(const std::wstring& name) {
    std::wstring path = own_executable();
    return path.substr(0, path.find_last_of(L"\\/") + 1) + name;
}

// Launches reach the first copy through the main thread's queue, which
// pump_until serves.
void start_queue_once() {
    static const bool started = start_main_thread_queue();
    ASSERT_TRUE(started);
}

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

// Pumps this thread's messages meanwhile: the first copy serves the
// hand-over from them. 99 when the copy never ended.
DWORD exit_status_once_ended(HANDLE process) {
    DWORD status = 99;
    if (pump_until([&] { return ::WaitForSingleObject(process, 0) == WAIT_OBJECT_0; }))
        ::GetExitCodeProcess(process, &status);
    ::CloseHandle(process);
    return status;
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
        auto back = decode_handover(payload.data(), payload.size());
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
    DWORD session = 0;
    ASSERT_TRUE(::ProcessIdToSessionId(::GetCurrentProcessId(), &session));
    EXPECT_EQ(instance_pipe_name("com.orvalis.quadrel"), L"\\\\.\\pipe\\" + key + L"." + std::to_wstring(session));
}

// Wine runs every process as one user, so a process of another user cannot
// be made here: the comparison both ends of the pipe rely on is checked on
// its own, with a SID that is not ours.
TEST(WindowsSingleInstance, OnlyAProcessOfTheSameUserBelongsToIt) {
    const std::wstring own = process_user_sid(::GetCurrentProcessId());
    ASSERT_EQ(own.rfind(L"S-1-", 0), 0u);
    EXPECT_TRUE(process_belongs_to(::GetCurrentProcessId(), own));
    EXPECT_FALSE(process_belongs_to(::GetCurrentProcessId(), L"S-1-5-18")) << "the system account";
    EXPECT_FALSE(process_belongs_to(::GetCurrentProcessId(), own + L"0")) << "a SID that only starts like ours";
    EXPECT_FALSE(process_belongs_to(::GetCurrentProcessId(), L""));
    EXPECT_FALSE(process_belongs_to(0xFFFFFFF0u, own)) << "no such process";
}

TEST(WindowsSingleInstance, ASecondLaunchHandsItsArgumentsAndFolderToTheFirstAndEndsWithZero) {
    start_queue_once();
    const std::string identifier = "com.orvalis.quadrel.unit-test-handover";
    std::vector<Handover> arrived;
    auto first = SingleInstance::claim(identifier, {{"first.exe"}, "C:\\"},
                                       [&arrived](Handover h) { arrived.push_back(std::move(h)); });
    ASSERT_TRUE(first) << first.mensagem();
    ASSERT_TRUE(first.valor()) << "nothing else holds this identifier";

    const std::wstring cwd = temp_folder();
    HANDLE second = start_holder(L"com.orvalis.quadrel.unit-test-handover nao-usado orvalis://room/sala-1 \"ação 2\"", cwd);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(exit_status_once_ended(second), 0u);

    ASSERT_TRUE(pump_until([&] { return !arrived.empty(); }));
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
    start_queue_once();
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

// Whoever made the pipe's name first owns it: the program never serves as
// a further instance of a pipe someone else made, where that someone could
// take the launches meant for it.
TEST(WindowsSingleInstance, APipeNameAlreadyTakenIsNotServed) {
    start_queue_once();
    const std::string identifier = "com.orvalis.quadrel.unit-test-squatted";
    HANDLE squatter = ::CreateNamedPipeW(instance_pipe_name(identifier).c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE,
                                         PIPE_UNLIMITED_INSTANCES, 512, 512, 0, nullptr);
    ASSERT_NE(squatter, INVALID_HANDLE_VALUE);
    auto claimed = SingleInstance::claim(identifier, {{"x.exe"}, "C:\\"}, nullptr);
    EXPECT_FALSE(claimed);
    ::CloseHandle(squatter);
    auto after = SingleInstance::claim(identifier, {{"x.exe"}, "C:\\"}, nullptr);
    ASSERT_TRUE(after) << after.mensagem();
    EXPECT_TRUE(after.valor());
}

// The pipe's only access rule is for this user: no Everyone, no anonymous
// logon, nothing inherited that could widen it.
TEST(WindowsSingleInstance, ThePipeOpensToThisUserAlone) {
    start_queue_once();
    const std::string identifier = "com.orvalis.quadrel.unit-test-dacl";
    auto first = SingleInstance::claim(identifier, {{"x.exe"}, "C:\\"}, nullptr);
    ASSERT_TRUE(first) << first.mensagem();
    ASSERT_TRUE(first.valor());
    HANDLE client = ::CreateFileW(instance_pipe_name(identifier).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(client, INVALID_HANDLE_VALUE) << ::GetLastError();
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_EQ(::GetSecurityInfo(client, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                                &descriptor),
              static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_NE(dacl, nullptr) << "a missing DACL lets everyone in";
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(::GetSecurityDescriptorControl(descriptor, &control, &revision));
    EXPECT_TRUE(control & SE_DACL_PROTECTED);
    ASSERT_EQ(dacl->AceCount, 1);
    void* ace = nullptr;
    ASSERT_TRUE(::GetAce(dacl, 0, &ace));
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
    wchar_t* sid = nullptr;
    ASSERT_TRUE(::ConvertSidToStringSidW(&allowed->SidStart, &sid));
    EXPECT_EQ(std::wstring(sid), process_user_sid(::GetCurrentProcessId()));
    ::LocalFree(sid);
    ::LocalFree(descriptor);
    ::CloseHandle(client);
}

// A connection that says nothing, or announces more than a launch can be,
// is dropped on its own; the next real launch still arrives.
TEST(WindowsSingleInstance, ASilentOrOversizedClientDoesNotStopTheNextLaunch) {
    start_queue_once();
    const std::string identifier = "com.orvalis.quadrel.unit-test-silent";
    const std::wstring pipe = instance_pipe_name(identifier);
    std::vector<Handover> arrived;
    auto first = SingleInstance::claim(identifier, {{"first.exe"}, "C:\\"},
                                       [&arrived](Handover h) { arrived.push_back(std::move(h)); });
    ASSERT_TRUE(first) << first.mensagem();
    ASSERT_TRUE(first.valor());

    // The running copy makes the next instance of its pipe as soon as one
    // is taken: until then the name is busy.
    auto connect = [&pipe] {
        HANDLE opened = INVALID_HANDLE_VALUE;
        for (int attempt = 0; attempt < 10 && opened == INVALID_HANDLE_VALUE; ++attempt) {
            opened = ::CreateFileW(pipe.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            if (opened == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_PIPE_BUSY)
                ::WaitNamedPipeW(pipe.c_str(), 2000);
        }
        return opened;
    };
    HANDLE silent = connect();
    ASSERT_NE(silent, INVALID_HANDLE_VALUE) << ::GetLastError();

    HANDLE oversized = connect();
    ASSERT_NE(oversized, INVALID_HANDLE_VALUE) << ::GetLastError();
    // A well-formed launch, only too large: taken, it would arrive.
    const auto too_big = encode_handover({{std::string(HANDOVER_MAX_BYTES / 2, 'a')}, "C:\\"});
    ASSERT_GT(too_big.size(), HANDOVER_MAX_BYTES);
    std::vector<std::uint8_t> framed(4 + too_big.size());
    const auto size = static_cast<std::uint32_t>(too_big.size());
    std::memcpy(framed.data(), &size, 4);
    std::memcpy(framed.data() + 4, too_big.data(), too_big.size());
    DWORD written = 0;
    // Fails part way once the running copy has dropped it.
    ::WriteFile(oversized, framed.data(), static_cast<DWORD>(framed.size()), &written, nullptr);
    // Dropped without an answer: the pipe breaks instead.
    ASSERT_TRUE(pump_until([&] {
        DWORD available = 0;
        return !::PeekNamedPipe(oversized, nullptr, 0, nullptr, &available, nullptr);
    }));
    ::CloseHandle(oversized);
    // A later copy never sends one either.
    EXPECT_EQ(send_handover(pipe, process_user_sid(::GetCurrentProcessId()),
                            std::vector<std::uint8_t>(HANDOVER_MAX_BYTES + 2, 0)),
              Delivery::refused);

    HANDLE second = start_holder(L"com.orvalis.quadrel.unit-test-silent nao-usado orvalis://room/depois", L"");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(exit_status_once_ended(second), 0u);
    ASSERT_TRUE(pump_until([&] { return !arrived.empty(); }));
    ASSERT_EQ(arrived.size(), 1u);
    EXPECT_EQ(arrived[0].args.back(), "orvalis://room/depois");
    DWORD available = 0;
    EXPECT_TRUE(::PeekNamedPipe(silent, nullptr, 0, nullptr, &available, nullptr))
        << "the silent client is still connected: the launch was served beside it, not after it";
    ::CloseHandle(silent);
}

}  // namespace
}  // namespace quadrel::win32
