// What every GET the host makes with WinHTTP has in common (the Windows HTTP
// client): the system's proxy settings and certificate store, http and https
// only (redirects included), the program named in the User-Agent, and a
// whole-request limit that no slow server can stretch. Windows only.
#pragma once

#include <windows.h>
#include <winhttp.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "system/win32/util/handle.h"

namespace quadrel::winhttp {

struct FechaInternet {
    BOOL operator()(HINTERNET handle) const { return ::WinHttpCloseHandle(handle); }
};
using Internet = Handle<HINTERNET, FechaInternet>;

struct OpcoesPedido {
    std::chrono::milliseconds conexao{10'000};
    // The whole request, from the first connection to the last byte read; 0: none.
    std::chrono::milliseconds total{0};
    // The longest wait for the next bytes of the answer; 0: only the whole limit.
    std::chrono::milliseconds espera_recepcao{0};
    long redirecionamentos = 10;
    // Empty: no User-Agent header at all.
    std::string agente_usuario;
};

// One GET: sent, and its final response head received, by enviar. The body,
// if wanted, is read from requisicao() afterwards.
class Pedido {
public:
    Pedido() = default;
    Pedido(const Pedido&) = delete;
    Pedido& operator=(const Pedido&) = delete;
    ~Pedido();

    // False when no final response head arrived: erro() tells why.
    bool enviar(const std::string& url, const OpcoesPedido& opcoes);

    HINTERNET requisicao() const { return requisicao_; }
    // The system's code of the last failure, 0 when there was none.
    DWORD erro() const { return erro_; }
    void falhou(DWORD codigo) { erro_ = codigo; }
    // A time limit ended the request: the whole-request one, or one of WinHTTP's own.
    bool tempo_esgotado() const;

    // The final response's status code, 0 when unreadable.
    long status() const;
    // The address the final response came from, redirects followed; empty
    // when unreadable.
    std::string url_final() const;
    // The Content-Length the server declared, when it is a decimal number.
    std::optional<std::uint64_t> tamanho_declarado() const;

private:
    void vigiar(std::chrono::milliseconds limite);
    void encerrar_vigia();
    static void CALLBACK ao_redirecionar(HINTERNET, DWORD_PTR contexto, DWORD estado, LPVOID informacao, DWORD);

    Internet sessao_;
    Internet conexao_;
    // Closed by the watch when the limit expires, while calls on it may be in
    // flight: its value stays for them, so it has no owner of its own.
    HINTERNET requisicao_ = nullptr;
    DWORD erro_ = 0;
    // The last absolute address a redirect named: WinHTTP does not always
    // tell where it ended up once it has followed one.
    std::wstring redirecionado_;

    // The watch closes the request at the deadline: a blocked WinHTTP call
    // then returns at once, as the system documents for cancelling one.
    std::thread vigia_;
    mutable std::mutex mutex_;
    std::condition_variable encerrado_cv_;
    bool encerrado_ = false;
    bool expirou_ = false;
};

// The system's own text for a WinHTTP or Windows error code, in UTF-8.
std::string texto_do_erro(DWORD codigo);

}  // namespace quadrel::winhttp
