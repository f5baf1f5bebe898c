#include "platform/win32/handover_pipe.h"

#include <sddl.h>

#include <cstring>

#include "platform/win32/process_user.h"
#include "system/win32/util/handle.h"

namespace quadrel::win32 {

namespace {

// A client that connects and says nothing is let go after this long; it
// holds only its own thread, never the next launch.
constexpr DWORD CLIENT_SILENCE_MS = 10000;
constexpr DWORD ANSWER_TIMEOUT_MS = 15000;
constexpr DWORD BUSY_WAIT_MS = 2000;
constexpr int BUSY_ATTEMPTS = 5;
constexpr int MAX_CLIENTS_AT_ONCE = 8;
constexpr DWORD PIPE_BUFFER_BYTES = 4096;

// Moves exactly size bytes through the overlapped pipe; false on an error,
// when the time runs out or when stop is signalled.
bool transfer(HANDLE pipe, bool writing, void* data, DWORD size, DWORD timeout_ms, HANDLE stop) {
    KernelHandle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!event) return false;
    auto* bytes = static_cast<std::uint8_t*>(data);
    const ULONGLONG deadline = ::GetTickCount64() + timeout_ms;
    while (size > 0) {
        OVERLAPPED overlapped{};
        overlapped.hEvent = event.get();
        const BOOL started = writing ? ::WriteFile(pipe, bytes, size, nullptr, &overlapped)
                                     : ::ReadFile(pipe, bytes, size, nullptr, &overlapped);
        if (!started && ::GetLastError() != ERROR_IO_PENDING) return false;
        const ULONGLONG now = ::GetTickCount64();
        const DWORD remaining = now < deadline ? static_cast<DWORD>(deadline - now) : 0;
        const HANDLE waits[] = {event.get(), stop};
        const DWORD woke = ::WaitForMultipleObjects(stop ? 2 : 1, waits, FALSE, remaining);
        DWORD moved = 0;
        if (woke != WAIT_OBJECT_0) {
            ::CancelIoEx(pipe, &overlapped);
            ::GetOverlappedResult(pipe, &overlapped, &moved, TRUE);
            return false;
        }
        if (!::GetOverlappedResult(pipe, &overlapped, &moved, FALSE) || moved == 0) return false;
        bytes += moved;
        size -= moved;
    }
    return true;
}

}  // namespace

struct HandoverServer::Shared {
    std::wstring name;
    std::wstring user_sid;
    Received received;
    KernelHandle stop{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    SECURITY_ATTRIBUTES attributes{};
    std::atomic<int> clients{0};

    ~Shared() {
        if (descriptor) ::LocalFree(descriptor);
    }

    HANDLE make_instance(bool first) {
        DWORD open_mode = PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED;
        if (first) open_mode |= FILE_FLAG_FIRST_PIPE_INSTANCE;
        const HANDLE pipe = ::CreateNamedPipeW(
            name.c_str(), open_mode, PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
            PIPE_UNLIMITED_INSTANCES, PIPE_BUFFER_BYTES, PIPE_BUFFER_BYTES, 0, &attributes);
        return pipe == INVALID_HANDLE_VALUE ? nullptr : pipe;
    }
};

namespace {

void serve(const std::shared_ptr<HandoverServer::Shared>& shared, KernelHandle pipe) {
    // Whose process this is, before a byte of what it says is read.
    ULONG client = 0;
    if (!::GetNamedPipeClientProcessId(pipe.get(), &client) || !process_belongs_to(client, shared->user_sid)) return;
    std::uint32_t size = 0;
    if (!transfer(pipe.get(), false, &size, sizeof size, CLIENT_SILENCE_MS, shared->stop.get())) return;
    if (size == 0 || size > HANDOVER_MAX_BYTES) return;
    std::vector<std::uint8_t> message(size);
    if (!transfer(pipe.get(), false, message.data(), size, CLIENT_SILENCE_MS, shared->stop.get())) return;
    std::uint8_t answer = shared->received(std::move(message)) ? 1 : 0;
    if (!transfer(pipe.get(), true, &answer, 1, CLIENT_SILENCE_MS, shared->stop.get())) return;
    // Closing at once could drop the answer before it is read: the client
    // closes its end once it has it.
    std::uint8_t ignored = 0;
    transfer(pipe.get(), false, &ignored, 1, CLIENT_SILENCE_MS, shared->stop.get());
}

void accept_clients(std::shared_ptr<HandoverServer::Shared> shared, KernelHandle listening) {
    KernelHandle connected(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    const HANDLE stop = shared->stop.get();
    while (::WaitForSingleObject(stop, 0) != WAIT_OBJECT_0) {
        if (!listening) {
            // No instance could be made just now: try again shortly.
            if (::WaitForSingleObject(stop, 200) == WAIT_OBJECT_0) return;
            listening.reset(shared->make_instance(false));
            continue;
        }
        OVERLAPPED overlapped{};
        overlapped.hEvent = connected.get();
        DWORD error = ::ConnectNamedPipe(listening.get(), &overlapped) ? ERROR_SUCCESS : ::GetLastError();
        if (error == ERROR_IO_PENDING) {
            const HANDLE waits[] = {connected.get(), stop};
            DWORD ignored = 0;
            if (::WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) {
                ::CancelIoEx(listening.get(), &overlapped);
                ::GetOverlappedResult(listening.get(), &overlapped, &ignored, TRUE);
                return;
            }
            error = ::GetOverlappedResult(listening.get(), &overlapped, &ignored, FALSE) ? ERROR_SUCCESS
                                                                                           : ::GetLastError();
        } else if (error == ERROR_PIPE_CONNECTED) {
            error = ERROR_SUCCESS;
        }
        KernelHandle client = std::move(listening);
        // The next launch can connect while this one is served.
        listening.reset(shared->make_instance(false));
        if (error != ERROR_SUCCESS || shared->clients.load() >= MAX_CLIENTS_AT_ONCE) continue;
        ++shared->clients;
        std::thread([shared, pipe = client.release()] {
            serve(shared, KernelHandle(pipe));
            --shared->clients;
        }).detach();
    }
}

}  // namespace

Result<std::unique_ptr<HandoverServer>> HandoverServer::open(const std::wstring& name, const std::wstring& user_sid,
                                                             Received received) {
    if (user_sid.empty()) return Erro{"Usuário desconhecido para o canal da instância única."};
    auto shared = std::make_shared<Shared>();
    shared->name = name;
    shared->user_sid = user_sid;
    shared->received = std::move(received);
    // The user alone, protected from inheriting anything wider.
    const std::wstring sddl = L"D:P(A;;GA;;;" + user_sid + L")";
    if (!shared->stop ||
        !::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &shared->descriptor,
                                                                nullptr))
        return Erro{"Não foi possível preparar o canal da instância única."};
    shared->attributes.nLength = sizeof shared->attributes;
    shared->attributes.lpSecurityDescriptor = shared->descriptor;
    KernelHandle first(shared->make_instance(true));
    if (!first)
        return Erro{"O canal da instância única já existe (erro " + std::to_string(::GetLastError()) + ")."};
    // Not every system honours the first-instance flag (Wine does not): an
    // instance other than ours means the name was someone else's first.
    DWORD instances = 0;
    if (!::GetNamedPipeHandleStateW(first.get(), nullptr, &instances, nullptr, nullptr, nullptr, 0) ||
        instances != 1)
        return Erro{"O canal da instância única já existe."};
    std::unique_ptr<HandoverServer> server(new HandoverServer);
    server->shared_ = shared;
    server->accepting_ = std::thread(accept_clients, std::move(shared), std::move(first));
    return server;
}

HandoverServer::~HandoverServer() {
    ::SetEvent(shared_->stop.get());
    if (accepting_.joinable()) accepting_.join();
}

Delivery send_handover(const std::wstring& name, const std::wstring& user_sid,
                       const std::vector<std::uint8_t>& message) {
    if (message.empty() || message.size() > HANDOVER_MAX_BYTES) return Delivery::refused;
    KernelHandle pipe;
    for (int attempt = 0; attempt < BUSY_ATTEMPTS && !pipe; ++attempt) {
        // Identification only: the running copy may learn who we are but
        // never act as us.
        const HANDLE opened =
            ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                          FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
        if (opened != INVALID_HANDLE_VALUE) {
            pipe.reset(opened);
            break;
        }
        if (::GetLastError() != ERROR_PIPE_BUSY) return Delivery::no_server;
        ::WaitNamedPipeW(name.c_str(), BUSY_WAIT_MS);
    }
    if (!pipe) return Delivery::no_server;
    // A squatter on the name never gets the user's link.
    ULONG server = 0;
    if (!::GetNamedPipeServerProcessId(pipe.get(), &server) || !process_belongs_to(server, user_sid))
        return Delivery::refused;
    // This launch came from the user: its right to the foreground passes on.
    ::AllowSetForegroundWindow(server);
    std::uint32_t size = static_cast<std::uint32_t>(message.size());
    std::vector<std::uint8_t> framed(sizeof size + message.size());
    std::memcpy(framed.data(), &size, sizeof size);
    std::memcpy(framed.data() + sizeof size, message.data(), message.size());
    std::uint8_t answer = 0;
    if (!transfer(pipe.get(), true, framed.data(), static_cast<DWORD>(framed.size()), ANSWER_TIMEOUT_MS, nullptr) ||
        !transfer(pipe.get(), false, &answer, 1, ANSWER_TIMEOUT_MS, nullptr))
        return Delivery::no_server;
    return answer == 1 ? Delivery::delivered : Delivery::no_server;
}

}  // namespace quadrel::win32
