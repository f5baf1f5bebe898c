#include "system/win32/util/pedido_winhttp.h"

#include <string_view>
#include <vector>

#include "system/win32/util/texto_largo.h"

namespace quadrel::winhttp {
namespace {

void fechar(HINTERNET& h) {
    if (h) ::WinHttpCloseHandle(h);
    h = nullptr;
}

// WinHTTP takes its limits as int milliseconds; 0 there means no limit.
int ms(std::chrono::milliseconds limite) {
    if (limite.count() <= 0) return 0;
    return limite.count() > 0x7fffffff ? 0x7fffffff : static_cast<int>(limite.count());
}

std::chrono::milliseconds menor(std::chrono::milliseconds a, std::chrono::milliseconds b) {
    if (a.count() <= 0) return b;
    if (b.count() <= 0) return a;
    return a < b ? a : b;
}

}  // namespace

Pedido::~Pedido() {
    encerrar_vigia();
    // Closed already by the watch when the limit expired.
    if (expirou_) requisicao_ = nullptr;
    fechar(requisicao_);
    // The connection and then the session go after it.
}

void Pedido::vigiar(std::chrono::milliseconds limite) {
    vigia_ = std::thread([this, prazo = std::chrono::steady_clock::now() + limite] {
        std::unique_lock trava(mutex_);
        if (encerrado_cv_.wait_until(trava, prazo, [this] { return encerrado_; })) return;
        expirou_ = true;
        // The handle's value stays for the calls in flight, which now fail.
        ::WinHttpCloseHandle(requisicao_);
    });
}

void Pedido::encerrar_vigia() {
    {
        std::lock_guard trava(mutex_);
        encerrado_ = true;
    }
    encerrado_cv_.notify_all();
    if (vigia_.joinable()) vigia_.join();
}

bool Pedido::tempo_esgotado() const {
    std::lock_guard trava(mutex_);
    // Wine's WinHTTP lets a receive timeout through as the socket's own
    // WSAETIMEDOUT: with the receive wait as long as the whole request's, it
    // can end the request just before the watch does.
    return expirou_ || erro_ == ERROR_WINHTTP_TIMEOUT || erro_ == WSAETIMEDOUT;
}

bool Pedido::enviar(const std::string& url, const OpcoesPedido& opcoes) {
    const std::wstring largo = largo_de_utf8(url);
    URL_COMPONENTS partes{};
    partes.dwStructSize = sizeof partes;
    partes.dwHostNameLength = static_cast<DWORD>(-1);
    partes.dwUrlPathLength = static_cast<DWORD>(-1);
    partes.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!::WinHttpCrackUrl(largo.c_str(), static_cast<DWORD>(largo.size()), 0, &partes)) {
        erro_ = ::GetLastError();
        return false;
    }
    if (partes.nScheme != INTERNET_SCHEME_HTTP && partes.nScheme != INTERNET_SCHEME_HTTPS) {
        erro_ = ERROR_WINHTTP_UNRECOGNIZED_SCHEME;
        return false;
    }
    const std::wstring host(partes.lpszHostName, partes.dwHostNameLength);
    std::wstring caminho(partes.lpszUrlPath, partes.dwUrlPathLength);
    caminho.append(partes.lpszExtraInfo, partes.dwExtraInfoLength);
    // The fragment is the page's business, never sent.
    if (const auto cerquilha = caminho.find(L'#'); cerquilha != std::wstring::npos) caminho.erase(cerquilha);
    if (caminho.empty()) caminho = L"/";

    const std::wstring agente = largo_de_utf8(opcoes.agente_usuario);
    const wchar_t* nome_agente = agente.empty() ? nullptr : agente.c_str();
    // The system's proxy settings, automatic configuration included; older
    // systems know only the configured one.
    sessao_.reset(::WinHttpOpen(nome_agente, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                                WINHTTP_NO_PROXY_BYPASS, 0));
    if (!sessao_)
        sessao_.reset(::WinHttpOpen(nome_agente, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                    WINHTTP_NO_PROXY_BYPASS, 0));
    if (!sessao_) {
        erro_ = ::GetLastError();
        return false;
    }
    const auto conexao = menor(opcoes.conexao, opcoes.total);
    const auto recepcao = menor(opcoes.espera_recepcao, opcoes.total);
    ::WinHttpSetTimeouts(sessao_.get(), ms(conexao), ms(conexao), ms(recepcao), ms(recepcao));
    DWORD redirecionamentos = static_cast<DWORD>(opcoes.redirecionamentos);
    ::WinHttpSetOption(sessao_.get(), WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, &redirecionamentos,
                       sizeof redirecionamentos);

    conexao_.reset(::WinHttpConnect(sessao_.get(), host.c_str(), partes.nPort, 0));
    if (!conexao_) {
        erro_ = ::GetLastError();
        return false;
    }
    requisicao_ = ::WinHttpOpenRequest(conexao_.get(), L"GET", caminho.c_str(), nullptr, WINHTTP_NO_REFERER,
                                       WINHTTP_DEFAULT_ACCEPT_TYPES,
                                       partes.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0);
    if (!requisicao_) {
        erro_ = ::GetLastError();
        return false;
    }
    // Told of every redirect, on this thread, while the calls below run.
    DWORD_PTR contexto = reinterpret_cast<DWORD_PTR>(this);
    ::WinHttpSetOption(requisicao_, WINHTTP_OPTION_CONTEXT_VALUE, &contexto, sizeof contexto);
    ::WinHttpSetStatusCallback(requisicao_, &Pedido::ao_redirecionar, WINHTTP_CALLBACK_FLAG_REDIRECT, 0);
    // The wait for the response head has a limit of its own (90 s unless set).
    DWORD espera_cabecalho = static_cast<DWORD>(ms(recepcao));
    if (espera_cabecalho > 0)
        ::WinHttpSetOption(requisicao_, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &espera_cabecalho,
                           sizeof espera_cabecalho);
    if (opcoes.total.count() > 0) vigiar(opcoes.total);

    // Under the watch the handle may be closed at any moment: the calls then
    // fail, and tempo_esgotado() tells why.
    if (!::WinHttpSendRequest(requisicao_, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
        !::WinHttpReceiveResponse(requisicao_, nullptr)) {
        erro_ = ::GetLastError();
        return false;
    }
    return true;
}

long Pedido::status() const {
    DWORD status = 0;
    DWORD tamanho = sizeof status;
    if (!::WinHttpQueryHeaders(requisicao_, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                               WINHTTP_HEADER_NAME_BY_INDEX, &status, &tamanho, WINHTTP_NO_HEADER_INDEX))
        return 0;
    return static_cast<long>(status);
}

void CALLBACK Pedido::ao_redirecionar(HINTERNET, DWORD_PTR contexto, DWORD estado, LPVOID informacao, DWORD) {
    if (estado != WINHTTP_CALLBACK_STATUS_REDIRECT || !contexto || !informacao) return;
    const std::wstring_view destino(static_cast<const wchar_t*>(informacao));
    // A relative one stays where the last absolute one led.
    if (destino.starts_with(L"http://") || destino.starts_with(L"https://") || destino.starts_with(L"HTTP://") ||
        destino.starts_with(L"HTTPS://"))
        reinterpret_cast<Pedido*>(contexto)->redirecionado_ = std::wstring(destino);
}

std::string Pedido::url_final() const {
    if (!redirecionado_.empty()) return utf8_de_largo(redirecionado_);
    DWORD tamanho = 0;
    ::WinHttpQueryOption(requisicao_, WINHTTP_OPTION_URL, nullptr, &tamanho);
    if (tamanho == 0) return {};
    std::vector<wchar_t> texto(tamanho / sizeof(wchar_t) + 1, L'\0');
    if (!::WinHttpQueryOption(requisicao_, WINHTTP_OPTION_URL, texto.data(), &tamanho)) return {};
    return utf8_de_largo(std::wstring_view(texto.data(), tamanho / sizeof(wchar_t)));
}

std::optional<std::uint64_t> Pedido::tamanho_declarado() const {
    wchar_t texto[32];
    DWORD tamanho = sizeof texto;
    if (!::WinHttpQueryHeaders(requisicao_, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX, texto,
                               &tamanho, WINHTTP_NO_HEADER_INDEX))
        return std::nullopt;
    const std::wstring_view valor(texto, tamanho / sizeof(wchar_t));
    if (valor.empty()) return std::nullopt;
    std::uint64_t numero = 0;
    for (wchar_t c : valor) {
        if (c < L'0' || c > L'9' || numero > (UINT64_MAX - 9) / 10) return std::nullopt;
        numero = numero * 10 + static_cast<std::uint64_t>(c - L'0');
    }
    return numero;
}

std::string texto_do_erro(DWORD codigo) {
    wchar_t* texto = nullptr;
    const DWORD tamanho = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM |
            FORMAT_MESSAGE_IGNORE_INSERTS,
        ::GetModuleHandleW(L"winhttp.dll"), codigo, 0, reinterpret_cast<wchar_t*>(&texto), 0, nullptr);
    std::string resultado;
    if (tamanho > 0 && texto) resultado = utf8_de_largo(std::wstring_view(texto, tamanho));
    if (texto) ::LocalFree(texto);
    while (!resultado.empty() && (resultado.back() == '\n' || resultado.back() == '\r' || resultado.back() == ' '))
        resultado.pop_back();
    if (resultado.empty()) resultado = "erro " + std::to_string(codigo) + " do sistema";
    return resultado;
}

}  // namespace quadrel::winhttp
