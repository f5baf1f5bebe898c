/*
 * Polls a control file and turns each new complete line into a call on the current web view.
 * obedecer sets that web view and starts the polling once; ler then picks up the bytes added since
 * its last turn, cuts them into lines and gives each to fazer, which chooses the call by the key
 * it finds. The target, the path and the read position are shared at file scope with no lock, so
 * all of this has to stay on one thread.
 */
#include "webview_standin/controle.h"

#include <windows.h>

#include <nlohmann/json.hpp>

#include <string>

#include "system/win32/util/texto_largo.h"
#include "webview_standin/downloads.h"
#include "webview_standin/mais_tarde.h"
#include "webview_standin/objetos.h"
#include "webview_standin/registro.h"

namespace standin {

namespace {

constexpr unsigned INTERVALO = 20;  // ms

// Empty until the first obedecer, and holds a reference to the web view until a later one takes
// its place.
Microsoft::WRL::ComPtr<WebView> atual;
std::wstring arquivo;
// Moves only past whole lines, so it can lag behind the end of the file.
LONGLONG lido = 0;  // bytes of the file already done
// Set only once a usable path is known; keeps later calls of obedecer from starting a second poll.
bool lendo = false;

// A missing key and a value that is not a string both give empty text, so a command with an absent
// field is still carried out.
std::wstring texto(const nlohmann::json& comando, const char* chave) {
    auto it = comando.find(chave);
    return it != comando.end() && it->is_string() ? quadrel::largo_de_utf8(it->get<std::string>()) : std::wstring();
}

// Only a JSON true counts: 1 or "true" reads as false. The type is tested first because get<bool>
// throws on other types.
bool sim(const nlohmann::json& comando, const char* chave) {
    auto it = comando.find(chave);
    return it != comando.end() && it->is_boolean() && it->get<bool>();
}

void fazer(const std::string& linha) {
    // With exceptions off, a malformed line parses to a discarded value, which is not an object
    // and so is recorded as refused below.
    auto comando = nlohmann::json::parse(linha, nullptr, false);
    if (!comando.is_object() || !atual) {
        registrar(L"controle recusado " + escapado(quadrel::largo_de_utf8(linha)));
        return;
    }
    if (fazer_zoom(comando) || fazer_perfil(comando)) return;
    // The first key that matches wins, so a line with both "documento" and "mensagem" only
    // navigates. Numeric commands also test the type, and one with a wrong type falls through to
    // the refusal at the end.
    if (comando.contains("documento")) {
        Desfecho desfecho;
        desfecho.sem_resposta = sim(comando, "sem_resposta");
        desfecho.sem_fim = sim(comando, "sem_fim");
        desfecho.arquivo = sim(comando, "arquivo");
        desfecho.motor_antigo = sim(comando, "motor_antigo");
        // Anything but an integer leaves the default of Desfecho in place; the same holds for the
        // kind and the failure below.
        if (comando.contains("status") && comando["status"].is_number_integer())
            desfecho.status_http = comando["status"].get<int>();
        if (comando.contains("tipo") && comando["tipo"].is_number_integer())
            desfecho.tipo = static_cast<COREWEBVIEW2_NAVIGATION_KIND>(comando["tipo"].get<int>());
        if (comando.contains("falha") && comando["falha"].is_number_integer())
            desfecho.falha = static_cast<COREWEBVIEW2_WEB_ERROR_STATUS>(comando["falha"].get<int>());
        atual->navegar(texto(comando, "documento"), sim(comando, "usuario"), sim(comando, "redirecionada"),
                       desfecho);
    } else if (comando.contains("redirecionar")) {
        atual->redirecionar(texto(comando, "redirecionar"), texto(comando, "para"));
    } else if (comando.contains("processo_falhou") && comando["processo_falhou"].is_number_integer()) {
        atual->processo_falhou(
            static_cast<COREWEBVIEW2_PROCESS_FAILED_KIND>(comando["processo_falhou"].get<int>()));
    } else if (comando.contains("mensagem")) {
        // Dumped back to JSON so that a value of any type can be sent; a string keeps its quotes.
        atual->mensagem(texto(comando, "origem"), quadrel::largo_de_utf8(comando["mensagem"].dump()), sim(comando, "quadro"));
    } else if (comando.contains("janela_nova")) {
        atual->janela_nova(texto(comando, "janela_nova"), sim(comando, "usuario"));
    } else if (comando.contains("permissao") && comando["permissao"].is_number_integer()) {
        atual->permissao(texto(comando, "origem"),
                         static_cast<COREWEBVIEW2_PERMISSION_KIND>(comando["permissao"].get<int>()));
    } else if (comando.contains("dialogo") && comando["dialogo"].is_number_integer()) {
        atual->dialogo(texto(comando, "origem"),
                       static_cast<COREWEBVIEW2_SCRIPT_DIALOG_KIND>(comando["dialogo"].get<int>()),
                       texto(comando, "texto"));
    } else if (comando.contains("download")) {
        // sim alone would turn an absent key into false, hence the separate test for its presence.
        atual->download(texto(comando, "download"), texto(comando, "nome"), sim(comando, "quadro"),
                        !comando.contains("usuario") || sim(comando, "usuario"));
    } else if (comando.contains("fim_download") && comando["fim_download"].is_number_integer()) {
        // The content stays in UTF-8, unlike the other texts, since its bytes are written to the
        // file as they are.
        terminar_download(comando["fim_download"].get<int>(), sim(comando, "interrompido"),
                          comando.value("conteudo", std::string()));
    } else {
        registrar(L"controle recusado " + escapado(quadrel::largo_de_utf8(linha)));
    }
}

// Only whole lines: a line still being written waits for the next turn.
void ler() {
    // Opened afresh each turn and shared for writing and deletion, so the tests can append
    // meanwhile. A file not there yet just means another try next turn.
    HANDLE h = ::CreateFileW(arquivo.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    std::string novo;
    LARGE_INTEGER posicao{};
    posicao.QuadPart = lido;
    if (::SetFilePointerEx(h, posicao, nullptr, FILE_BEGIN)) {
        char pedaco[64 * 1024];
        DWORD n = 0;
        while (::ReadFile(h, pedaco, sizeof pedaco, &n, nullptr) && n > 0) novo.append(pedaco, n);
    }
    ::CloseHandle(h);
    const auto fim = novo.rfind('\n');
    if (fim == std::string::npos) return;
    // With "{}\n{" read from 0, the last newline is at 2 and the position becomes 3, so the lone
    // "{" is read again next turn. It moves before the commands run, so a turn arriving during one
    // would not repeat them.
    lido += static_cast<LONGLONG>(fim + 1);
    std::size_t inicio = 0;
    // A newline is known to stand at fim, so the search below finds one on each pass.
    while (inicio <= fim) {
        const auto quebra = novo.find('\n', inicio);
        std::string linha = novo.substr(inicio, quebra - inicio);
        if (!linha.empty() && linha.back() == '\r') linha.pop_back();
        if (!linha.empty()) fazer(linha);
        inicio = quebra + 1;
    }
}

}  // namespace

void obedecer(Microsoft::WRL::ComPtr<WebView> web_view) {
    atual = std::move(web_view);
    if (lendo) return;
    wchar_t caminho[MAX_PATH];
    // The call returns 0 for an unset variable and the size needed when the buffer is too small,
    // so the longest path taken is 259 characters. On either failure a later call tries again.
    const DWORD tamanho = ::GetEnvironmentVariableW(L"QUADREL_STANDIN_CONTROL", caminho, MAX_PATH);
    if (tamanho == 0 || tamanho >= MAX_PATH) return;
    arquivo.assign(caminho, tamanho);
    lendo = true;
    a_cada(INTERVALO, ler);
}

}  // namespace standin
