/*
 * Posts each closure to a hidden message-only window, whose procedure runs it when the owning
 * thread pumps its messages. The window is made on first use and belongs to the thread that first
 * asked. One timer on it serves the single periodic closure.
 */
#include "webview_standin/mais_tarde.h"

#include <windows.h>

#include <memory>
#include <mutex>
#include <utility>

namespace standin {

namespace {

constexpr UINT TRABALHO = WM_APP + 1;
constexpr wchar_t CLASSE[] = L"QuadrelStandinMaisTarde";

constexpr UINT_PTR RELOGIO = 1;

std::mutex guarda;
HWND janela = nullptr;
std::function<void()> periodico;

HINSTANCE este_modulo() {
    // Looks the module up by an address inside it, giving this DLL and not the program; the
    // reference count stays as it was, so FreeLibrary can still unload it.
    HMODULE modulo = nullptr;
    ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         reinterpret_cast<LPCWSTR>(&este_modulo), &modulo);
    return modulo;
}

LRESULT CALLBACK procedimento(HWND destino, UINT mensagem, WPARAM w, LPARAM l) {
    if (mensagem == TRABALHO) {
        // Takes back ownership from the message, so the closure and the references it captured are
        // freed after the run.
        std::unique_ptr<std::function<void()>> trabalho(reinterpret_cast<std::function<void()>*>(l));
        (*trabalho)();
        return 0;
    }
    if (mensagem == WM_TIMER && w == RELOGIO) {
        if (periodico) periodico();
        return 0;
    }
    return ::DefWindowProcW(destino, mensagem, w, l);
}

// Message-only: no broadcast reaches it, nothing is drawn.
HWND janela_do_trabalho() {
    std::lock_guard trava(guarda);
    if (janela) return janela;
    WNDCLASSEXW classe{};
    classe.cbSize = sizeof classe;
    classe.lpfnWndProc = procedimento;
    classe.hInstance = este_modulo();
    classe.lpszClassName = CLASSE;
    ::RegisterClassExW(&classe);
    janela = ::CreateWindowExW(0, CLASSE, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, este_modulo(), nullptr);
    return janela;
}

}  // namespace

void mais_tarde(std::function<void()> trabalho) {
    auto* carregado = new std::function<void()>(std::move(trabalho));
    // An unposted closure has no message to own it, so it is freed here.
    if (!::PostMessageW(janela_do_trabalho(), TRABALHO, 0, reinterpret_cast<LPARAM>(carregado))) delete carregado;
}

void a_cada(unsigned intervalo, std::function<void()> trabalho) {
    HWND destino = janela_do_trabalho();
    // A second call replaces the closure and, the timer's id being the same, the interval.
    periodico = std::move(trabalho);
    ::SetTimer(destino, RELOGIO, intervalo, nullptr);
}

void encerrar() {
    std::lock_guard trava(guarda);
    if (janela) ::KillTimer(janela, RELOGIO);
    if (janela) ::DestroyWindow(janela);
    periodico = nullptr;
    janela = nullptr;
    ::UnregisterClassW(CLASSE, este_modulo());
}

}  // namespace standin
