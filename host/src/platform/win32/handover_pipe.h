// The channel a later copy of the program hands its launch over on: a named
// pipe that only the user's own processes can open, on this machine only,
// where each end checks whose process the other is before it trusts it.
// A message is a 32-bit little-endian length followed by that many bytes;
// the running copy answers one byte, 1 when it took the launch.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/result.h"

namespace quadrel::win32 {

// Far above a full command line and working folder (32767 UTF-16 units
// each); anything larger is not a launch.
constexpr std::size_t HANDOVER_MAX_BYTES = 256 * 1024;

class HandoverServer {
public:
    // Runs on a thread of the server's own; true when the launch was taken.
    using Received = std::function<bool(std::vector<std::uint8_t>)>;

    // Fails when the name already exists: as the first instance of the pipe
    // it is ours from the start, or the program has no pipe at all.
    static Result<std::unique_ptr<HandoverServer>> open(const std::wstring& name, const std::wstring& user_sid,
                                                        Received received);
    ~HandoverServer();
    HandoverServer(const HandoverServer&) = delete;
    HandoverServer& operator=(const HandoverServer&) = delete;

    struct Shared;

private:
    HandoverServer() = default;
    std::shared_ptr<Shared> shared_;
    std::thread accepting_;
};

enum class Delivery {
    delivered,
    // Nobody listens, or the running copy did not take it (it is ending).
    no_server,
    // The pipe belongs to another user's process, or the message is too big.
    refused,
};

// Connects, checks that the server's process is the user's, lets it come to
// the foreground and sends the message. Waits at most a few seconds.
Delivery send_handover(const std::wstring& name, const std::wstring& user_sid,
                       const std::vector<std::uint8_t>& message);

}  // namespace quadrel::win32
