#include "platform/win32/single_instance.h"

#include <sddl.h>

#include "util/texto_largo.h"

namespace quadrel::win32 {

namespace {

// Tells our hand-over apart from any other WM_COPYDATA.
constexpr ULONG_PTR HANDOVER_TAG = 0x51445248;  // "QDRH"
constexpr int CLAIM_ATTEMPTS = 50;
constexpr DWORD CLAIM_RETRY_MS = 100;
constexpr UINT HANDOVER_TIMEOUT_MS = 15000;

std::wstring window_class(const std::wstring& key) { return key + L".instance"; }

HWND create_receiver(const std::wstring& class_name, SingleInstance* owner, WNDPROC procedure) {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = procedure;
    window_class.hInstance = ::GetModuleHandleW(nullptr);
    window_class.lpszClassName = class_name.c_str();
    ::RegisterClassExW(&window_class);  // already registered by an earlier claim: fine
    return ::CreateWindowExW(0, class_name.c_str(), L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                             ::GetModuleHandleW(nullptr), owner);
}

// The launch handed to a window of the same user; false when there is none
// or it did not take it.
bool hand_over(const std::wstring& key, const std::wstring& own_sid, const Handover& launch) {
    const std::wstring class_name = window_class(key);
    const std::vector<wchar_t> payload = encode_handover(launch);
    HWND candidate = nullptr;
    while ((candidate = ::FindWindowExW(HWND_MESSAGE, candidate, class_name.c_str(), nullptr))) {
        DWORD process = 0;
        ::GetWindowThreadProcessId(candidate, &process);
        if (process_user_sid(process) != own_sid) continue;
        // The running copy is allowed to come forward: this launch came from
        // the user, and its right to the foreground passes on.
        ::AllowSetForegroundWindow(process);
        COPYDATASTRUCT data{};
        data.dwData = HANDOVER_TAG;
        data.cbData = static_cast<DWORD>(payload.size() * sizeof(wchar_t));
        data.lpData = const_cast<wchar_t*>(payload.data());
        DWORD_PTR answer = 0;
        if (::SendMessageTimeoutW(candidate, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG,
                                  HANDOVER_TIMEOUT_MS, &answer) &&
            answer == TRUE)
            return true;
    }
    return false;
}

}  // namespace

std::vector<wchar_t> encode_handover(const Handover& handover) {
    std::vector<wchar_t> payload;
    auto append = [&payload](const std::string& text) {
        const std::wstring wide = largo_de_utf8(text);
        payload.insert(payload.end(), wide.begin(), wide.end());
        payload.push_back(L'\0');
    };
    append(handover.cwd);
    for (const auto& arg : handover.args) append(arg);
    return payload;
}

std::optional<Handover> decode_handover(const void* data, std::size_t size) {
    if (!data || size == 0 || size % sizeof(wchar_t) != 0) return std::nullopt;
    const auto* text = static_cast<const wchar_t*>(data);
    const std::size_t count = size / sizeof(wchar_t);
    if (text[count - 1] != L'\0') return std::nullopt;
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (text[i] != L'\0') continue;
        parts.push_back(utf8_de_largo(std::wstring_view(text + start, i - start)));
        start = i + 1;
    }
    Handover handover;
    handover.cwd = std::move(parts.front());
    handover.args.assign(std::make_move_iterator(parts.begin() + 1), std::make_move_iterator(parts.end()));
    return handover;
}

std::wstring process_user_sid(DWORD process_id) {
    HANDLE process = process_id == ::GetCurrentProcessId()
                         ? ::GetCurrentProcess()
                         : ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id);
    if (!process) return {};
    HANDLE token = nullptr;
    std::wstring sid;
    if (::OpenProcessToken(process, TOKEN_QUERY, &token)) {
        DWORD size = 0;
        ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        std::vector<std::uint8_t> buffer(size);
        wchar_t* text = nullptr;
        if (size && ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size) &&
            ::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
            sid = text;
            ::LocalFree(text);
        }
        ::CloseHandle(token);
    }
    if (process != ::GetCurrentProcess()) ::CloseHandle(process);
    return sid;
}

std::wstring instance_key(std::string_view identifier) {
    const std::wstring sid = process_user_sid(::GetCurrentProcessId());
    if (sid.empty()) return {};
    return largo_de_utf8(identifier) + L"." + sid;
}

Result<std::unique_ptr<SingleInstance>> SingleInstance::claim(std::string_view identifier, const Handover& launch,
                                                               Arrived arrived) {
    const std::wstring key = instance_key(identifier);
    if (key.empty()) return Erro{"Não foi possível identificar o usuário desta sessão."};
    const std::wstring own_sid = process_user_sid(::GetCurrentProcessId());
    const std::wstring mutex_name = L"Local\\" + key;
    std::unique_ptr<SingleInstance> instance(new SingleInstance);
    instance->arrived_ = std::move(arrived);

    for (int attempt = 0; attempt < CLAIM_ATTEMPTS; ++attempt) {
        // The window before the mutex: whoever holds the mutex can already
        // receive, so a later copy that finds the mutex finds the window.
        instance->window_ = create_receiver(window_class(key), instance.get(), procedure);
        if (!instance->window_) return Erro{"Não foi possível criar a janela de mensagens do programa."};
        HANDLE mutex = ::CreateMutexW(nullptr, FALSE, mutex_name.c_str());
        const DWORD error = ::GetLastError();
        if (mutex && error != ERROR_ALREADY_EXISTS) {
            instance->mutex_ = mutex;
            return instance;
        }
        if (mutex) ::CloseHandle(mutex);
        ::DestroyWindow(instance->window_);
        instance->window_ = nullptr;
        // A name this user cannot open was made by someone else: no copy of
        // ours is behind it.
        if (!mutex && error == ERROR_ACCESS_DENIED)
            return Erro{"O nome da instância única está em uso por outro usuário."};
        if (hand_over(key, own_sid, launch)) return std::unique_ptr<SingleInstance>();
        // The running copy is ending: its mutex goes with it.
        ::Sleep(CLAIM_RETRY_MS);
    }
    return Erro{"A cópia do programa já em execução não respondeu."};
}

SingleInstance::~SingleInstance() {
    // The mutex first: a launch from now on becomes the first copy rather
    // than handing over to a window that is going away.
    if (mutex_) ::CloseHandle(mutex_);
    if (window_) {
        ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        ::DestroyWindow(window_);
    }
}

LRESULT CALLBACK SingleInstance::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    } else if (message == WM_COPYDATA) {
        auto* self = reinterpret_cast<SingleInstance*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
        if (!self || !self->mutex_ || data->dwData != HANDOVER_TAG) return FALSE;
        auto handover = decode_handover(data->lpData, data->cbData);
        if (!handover) return FALSE;
        // The sender is released before the launch is handled: it only
        // waits to learn that the launch arrived.
        auto arrived = self->arrived_;
        if (arrived) {
            ::ReplyMessage(TRUE);
            arrived(std::move(*handover));
        }
        return TRUE;
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace quadrel::win32
