// One running copy per user and session. The first copy holds a named mutex
// in the session's own namespace, keyed by the application identifier and
// the user's SID, and serves a named pipe of the same key and the session
// that only this user's processes can open. A later copy finds the mutex,
// checks that the pipe's server is a process of its own user, hands over
// its arguments and working folder and ends; the running copy checks the
// later one the same way before it reads a byte. A mutex dies with the last
// process holding it, so a copy that crashed leaves nothing behind that
// could refuse a new one.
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
#include "platform/win32/process_user.h"
#include "system/win32/util/handle.h"

namespace quadrel::win32 {

class HandoverServer;

struct Handover {
    std::vector<std::string> args;
    std::string cwd;
};

// The hand-over message: UTF-16 texts each ended by NUL, the working
// folder first.
std::vector<std::uint8_t> encode_handover(const Handover& handover);
// nullopt for anything that is not such a message.
std::optional<Handover> decode_handover(const void* data, std::size_t size);

// "<identifier>.<user SID>": the mutex's name in Local\. Empty when the
// user's SID cannot be read.
std::wstring instance_key(std::string_view identifier);
// \\.\pipe\<identifier>.<user SID>.<session id>; empty as instance_key.
std::wstring instance_pipe_name(std::string_view identifier);

class SingleInstance {
public:
    // Runs on the main thread, from its posted-work queue.
    using Arrived = std::function<void(Handover)>;

    // Must run on the main thread after start_main_thread_queue. The
    // instance when this is the first copy; nullptr when the launch was
    // handed over to the running copy, after which this process should end
    // with status 0.
    static Result<std::unique_ptr<SingleInstance>> claim(std::string_view identifier, const Handover& launch,
                                                         Arrived arrived);

    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    struct Receiver;

private:
    SingleInstance() = default;

    KernelHandle mutex_;
    std::unique_ptr<HandoverServer> server_;
    std::shared_ptr<Receiver> receiver_;
};

}  // namespace quadrel::win32
