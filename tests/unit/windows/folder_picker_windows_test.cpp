// The backup folder's dialogs used the way a user would: the picker's window
// found by its title, a folder typed in and accepted, or the dialog
// cancelled; the folder opened in Explorer, whose window takes its name.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "platform/win32/file_manager.h"
#include "platform/win32/folder_picker.h"
#include "system/win32/util/texto_largo.h"

namespace quadrel::win32 {
namespace {

// Must equal the title the tests pass to pick_local_folder, since the dialog is found by this text
// alone.
constexpr const wchar_t* TITLE = L"Pasta do backup local";
constexpr int FILE_NAME_BOX = 1152;  // edt1, where the dialog takes a typed name

// Looks every 50 ms for up to 30 seconds and gives null when time runs out. Visibility is required
// because a window can exist, title and all, before it is shown.
HWND wait_for_dialog() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end) {
        if (HWND dialog = ::FindWindowW(nullptr, TITLE); dialog && ::IsWindowVisible(dialog)) return dialog;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return nullptr;
}

std::wstring temp_folder() {
    wchar_t path[MAX_PATH];
    const DWORD n = ::GetTempPathW(MAX_PATH, path);
    std::wstring folder(path, n);
    // GetTempPathW ends its path with a backslash; dropping it lets callers add their own, so the
    // joined path has no doubled separator and can be compared as text.
    if (!folder.empty() && folder.back() == L'\\') folder.pop_back();
    return folder;
}

TEST(WindowsFolderPicker, ShowsItsTitleAndGivesTheChosenFolderToTheCallingThread) {
    // The picker blocks until its dialog closes, so it runs on another thread while this one plays
    // the user.
    auto picked = std::async(std::launch::async, [] { return pick_local_folder(nullptr, "Pasta do backup local"); });
    HWND dialog = wait_for_dialog();
    ASSERT_NE(dialog, nullptr) << "a dialog titled \"Pasta do backup local\"";
    const std::wstring folder = temp_folder() + L"\\quadrel-picker-test";
    ::CreateDirectoryW(folder.c_str(), nullptr);
    // Setting the text returns only once the box has it, so the name is in place before the posted
    // IDOK is handled.
    ASSERT_TRUE(::SetDlgItemTextW(dialog, FILE_NAME_BOX, folder.c_str()));
    ::PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    // Bounds the wait, so a dialog that ignores the command fails the test here instead of hanging
    // in get().
    ASSERT_EQ(picked.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    const std::optional<std::string> chosen = picked.get();
    ASSERT_TRUE(chosen);
    EXPECT_EQ(largo_de_utf8(*chosen), folder);
    ::RemoveDirectoryW(folder.c_str());
}

TEST(WindowsFolderPicker, CancelledIsNoFolder) {
    // Same arrangement as the accepting test, but IDCANCEL must end it with an empty optional, not
    // an empty path.
    auto picked = std::async(std::launch::async, [] { return pick_local_folder(nullptr, "Pasta do backup local"); });
    HWND dialog = wait_for_dialog();
    ASSERT_NE(dialog, nullptr);
    ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    ASSERT_EQ(picked.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_FALSE(picked.get());
}

TEST(WindowsFolderPicker, ExplorerOpensTheFolderWhateverItsNameHolds) {
    // The comma separates arguments on Explorer's command line, the ampersand is special to a
    // command shell, and the accented letters need a correct trip through UTF-8.
    const std::wstring name = L"pasta & teste, ação";
    const std::wstring folder = temp_folder() + L"\\" + name;
    ::CreateDirectoryW(folder.c_str(), nullptr);
    ASSERT_TRUE(open_in_explorer(utf8_de_largo(folder)));
    HWND window = nullptr;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Explorer opens its window in its own time, so the search repeats until a window bears the
    // folder's name or 30 seconds pass.
    while (!(window = ::FindWindowW(nullptr, name.c_str())) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_NE(window, nullptr) << "an Explorer window named after the folder";
    ::PostMessageW(window, WM_CLOSE, 0, 0);
    ::RemoveDirectoryW(folder.c_str());
}

}  // namespace
}  // namespace quadrel::win32
