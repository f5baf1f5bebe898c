#include "platform/win32/single_instance.h"

#include <cstring>

#include "platform/win32/handover_pipe.h"
#include "platform/win32/main_thread.h"
#include "system/win32/util/handle.h"
#include "system/win32/util/texto_largo.h"

namespace quadrel::win32 {

namespace {

constexpr int CLAIM_ATTEMPTS = 50;
constexpr DWORD CLAIM_RETRY_MS = 100;

}  // namespace

// Lives as long as a launch may still be on its way to the main thread.
struct SingleInstance::Receiver {
    Arrived arrived;
    // Read and written on the main thread only.
    bool open = true;
};

std::vector<std::uint8_t> encode_handover(const Handover& handover) {
    std::wstring text;
    auto append = [&text](const std::string& part) {
        text += largo_de_utf8(part);
        text.push_back(L'\0');
    };
    append(handover.cwd);
    for (const auto& arg : handover.args) append(arg);
    std::vector<std::uint8_t> message(text.size() * sizeof(wchar_t));
    std::memcpy(message.data(), text.data(), message.size());
    return message;
}

std::optional<Handover> decode_handover(const void* data, std::size_t size) {
    if (!data || size == 0 || size % sizeof(wchar_t) != 0) return std::nullopt;
    // Copied out: the bytes need not be aligned for wchar_t.
    std::wstring text(size / sizeof(wchar_t), L'\0');
    std::memcpy(text.data(), data, size);
    if (text.back() != L'\0') return std::nullopt;
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != L'\0') continue;
        parts.push_back(utf8_de_largo(std::wstring_view(text).substr(start, i - start)));
        start = i + 1;
    }
    Handover handover;
    handover.cwd = std::move(parts.front());
    handover.args.assign(std::make_move_iterator(parts.begin() + 1), std::make_move_iterator(parts.end()));
    return handover;
}

std::wstring instance_key(std::string_view identifier) {
    const std::wstring sid = process_user_sid(::GetCurrentProcessId());
    if (sid.empty()) return {};
    return largo_de_utf8(identifier) + L"." + sid;
}

std::wstring instance_pipe_name(std::string_view identifier) {
    const std::wstring key = instance_key(identifier);
    DWORD session = 0;
    if (key.empty() || !::ProcessIdToSessionId(::GetCurrentProcessId(), &session)) return {};
    return L"\\\\.\\pipe\\" + key + L"." + std::to_wstring(session);
}

Result<std::unique_ptr<SingleInstance>> SingleInstance::claim(std::string_view identifier, const Handover& launch,
                                                               Arrived arrived) {
    if (!on_main_thread()) return Erro{"A instância única precisa da fila do thread principal."};
    const std::wstring key = instance_key(identifier);
    const std::wstring pipe = instance_pipe_name(identifier);
    if (key.empty() || pipe.empty()) return Erro{"Não foi possível identificar o usuário desta sessão."};
    const std::wstring own_sid = process_user_sid(::GetCurrentProcessId());
    const std::wstring mutex_name = L"Local\\" + key;
    const std::vector<std::uint8_t> message = encode_handover(launch);
    if (message.size() > HANDOVER_MAX_BYTES) return Erro{"Os argumentos desta abertura são grandes demais."};

    auto receiver = std::make_shared<Receiver>();
    receiver->arrived = std::move(arrived);
    // Decoded on the pipe's thread, handled on the main one.
    auto received = [receiver](std::vector<std::uint8_t> bytes) {
        auto handover = decode_handover(bytes.data(), bytes.size());
        if (!handover) return false;
        post_to_main([receiver, handover = std::move(*handover)]() mutable {
            if (receiver->open && receiver->arrived) receiver->arrived(std::move(handover));
        });
        return true;
    };

    std::string last_error;
    for (int attempt = 0; attempt < CLAIM_ATTEMPTS; ++attempt) {
        KernelHandle mutex(::CreateMutexW(nullptr, FALSE, mutex_name.c_str()));
        const DWORD error = ::GetLastError();
        if (mutex && error != ERROR_ALREADY_EXISTS) {
            auto server = HandoverServer::open(pipe, own_sid, received);
            if (server) {
                std::unique_ptr<SingleInstance> instance(new SingleInstance);
                instance->mutex_ = std::move(mutex);
                instance->server_ = std::move(server).valor();
                instance->receiver_ = receiver;
                return instance;
            }
            // A copy that just ended may not have closed its pipe yet; a
            // name that stays taken belongs to someone else.
            mutex.close();
            last_error = server.mensagem();
            ::Sleep(CLAIM_RETRY_MS);
            continue;
        }
        mutex.close();
        // A name this user cannot open was made by someone else: no copy of
        // ours is behind it.
        if (!mutex && error == ERROR_ACCESS_DENIED)
            return Erro{"O nome da instância única está em uso por outro usuário."};
        switch (send_handover(pipe, own_sid, message)) {
            case Delivery::delivered:
                return std::unique_ptr<SingleInstance>();
            case Delivery::refused:
                return Erro{"O canal da instância única pertence a outro usuário."};
            case Delivery::no_server:
                // The running copy is starting or ending: its pipe comes
                // soon after its mutex, and its mutex goes with it.
                ::Sleep(CLAIM_RETRY_MS);
                break;
        }
    }
    if (!last_error.empty()) return Erro{last_error};
    return Erro{"A cópia do programa já em execução não respondeu."};
}

SingleInstance::~SingleInstance() {
    // Launches already on their way to the main thread are dropped with the
    // instance.
    if (receiver_) receiver_->open = false;
    // The pipe before the mutex: whoever finds the mutex free can make the
    // pipe anew.
    server_.reset();
    mutex_.close();
}

}  // namespace quadrel::win32
