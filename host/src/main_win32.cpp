// Entry point on Windows: identity first, then the same assembly of the
// host as on Linux around the Win32 shell, and the message loop.
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "app/aplicacao.h"
#include "app/contexto.h"
#include "app/ganchos_casca.h"
#include "bridge/permissoes.h"
#include "bridge/ponte.h"
#include "platform/win32/motor_web.h"
#include "platform/win32/win32_shell.h"
#include "update/versao_instalada.h"
#include "util/texto_largo.h"

namespace {

constexpr const char* MENSAGEM_FATAL = "erro ao iniciar o Orvalis Quadrel";

// A program without a console: what it tells the user is also written where
// a parent that reads the error stream would find it.
void escrever_no_erro_padrao(const std::string& texto) {
    if (HANDLE erro = ::GetStdHandle(STD_ERROR_HANDLE); erro && erro != INVALID_HANDLE_VALUE) {
        DWORD escritos = 0;
        const std::string linha = texto + "\n";
        ::WriteFile(erro, linha.data(), static_cast<DWORD>(linha.size()), &escritos, nullptr);
    }
}

int falhar(const std::string& detalhe) {
    const std::string texto = std::string(MENSAGEM_FATAL) + ": " + detalhe;
    escrever_no_erro_padrao(texto);
    ::MessageBoxW(nullptr, quadrel::largo_de_utf8(texto).c_str(), L"Quadrel", MB_ICONERROR);
    return 1;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // First of all: every library loaded from here on (winhttp.dll, delay-
    // loaded, and what the system loads on the program's behalf) comes from
    // the system folder, never from the program's folder, which a per-user
    // install leaves writable. The engine's loader is loaded by full path.
    ::SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    using namespace quadrel;
    const ContextoGerado& contexto = contexto_gerado();
    // Before any other thread exists: this reads and clears a variable.
    const auto versao_instalada = tomar_versao_instalada();

    auto configuracao = ler_configuracao(contexto.configuracao_json);
    if (!configuracao) return falhar(configuracao.mensagem());
    // Before any window: the taskbar groups the windows, and the system
    // shows the notifications, under the application identifier.
    win32::take_identity(configuracao.valor().identificador);

    auto permissoes = Permissoes::ler(contexto.permissoes_json);
    if (!permissoes) return falhar(permissoes.mensagem());

    // Without the engine there is no page to show: say what is missing
    // rather than open an empty window. Kept loaded for the view to use.
    const auto motor_web = win32::MotorWeb::carregar();
    if (!motor_web) {
        escrever_no_erro_padrao(win32::MENSAGEM_MOTOR_WEB_AUSENTE);
        win32::avisar_motor_web_ausente(configuracao.valor().nome_produto);
        return 1;
    }

    const std::vector<std::string> argumentos = win32::command_line_arguments();
    auto shell = std::make_shared<win32::Win32Shell>(configuracao.valor());
    auto app = std::make_shared<Aplicacao>(shell, std::move(configuracao).valor(), argumentos);
    conferir_versao_instalada(*app, versao_instalada);
    auto ponte = std::make_shared<Ponte>(app, std::move(permissoes).valor());

    shell->set_hooks(ganchos_do_host(app, ponte));
    shell->set_web_engine(motor_web->criar_ambiente());
    return shell->run(argumentos);
}
