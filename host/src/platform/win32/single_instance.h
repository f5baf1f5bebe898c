// One running copy per user and session. The first copy holds a named mutex
// in the session's own namespace, keyed by the application identifier and
// the user's SID, and a message-only window that receives the launches that
// come after it. A later copy finds that window, checks that it belongs to a
// process of the same user, hands over its arguments and working folder
// with WM_COPYDATA and ends. A mutex dies with the last process holding it,
// so a copy that crashed leaves nothing behind that could refuse a new one.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace quadrel::win32 {

struct Handover {
    std::vector<std::string> args;
    std::string cwd;
};

// The WM_COPYDATA payload: UTF-16 texts each ended by NUL, the working
// folder first.
std::vector<wchar_t> encode_handover(const Handover& handover);
// nullopt for anything that is not such a payload.
std::optional<Handover> decode_handover(const void* data, std::size_t size);

// The user's SID as text (S-1-5-21-…), empty when it cannot be read.
std::wstring process_user_sid(DWORD process_id);

// "<identifier>.<user SID>": the mutex's name in Local\ and the window
// class. Empty when the user's SID cannot be read.
std::wstring instance_key(std::string_view identifier);

class SingleInstance {
public:
    // Runs on the thread that claimed the instance, from its message loop.
    using Arrived = std::function<void(Handover)>;

    // Must run on the thread whose message loop serves the program's
    // windows. The instance when this is the first copy; nullptr when the
    // launch was handed over to the running copy, after which this process
    // should end with status 0.
    static Result<std::unique_ptr<SingleInstance>> claim(std::string_view identifier, const Handover& launch,
                                                         Arrived arrived);

    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    HWND window() const { return window_; }

private:
    SingleInstance() = default;
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

    HANDLE mutex_ = nullptr;
    HWND window_ = nullptr;
    Arrived arrived_;
};

}  // namespace quadrel::win32
