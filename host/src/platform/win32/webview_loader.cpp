/*
 * Finds the web engine's loader library in the executable's folder, checks through it that a
 * runtime is installed, and keeps the function that makes an environment. carregar() yields a
 * MotorWeb only when the library, both entry points and a version are all there; otherwise it
 * yields nothing. The object owns the library's handle, so the function pointer it gives out must
 * not be called after the last MotorWeb holding that handle is gone. For the case of no engine, a
 * separate dialog offers the download page.
 */
#include "platform/win32/webview_loader.h"

#include <commctrl.h>

#include <iterator>
#include <utility>

#include "platform/win32/default_handler.h"
#include "system/win32/util/texto_largo.h"

namespace quadrel::win32 {

const char* const MENSAGEM_MOTOR_WEB_AUSENTE =
    "O Quadrel precisa do Microsoft Edge WebView2 Runtime, um componente gratuito do Windows que não está "
    "instalado neste computador. Instale-o pela página de download e abra o Quadrel de novo.";
const char* const PAGINA_DOWNLOAD_MOTOR_WEB = "https://developer.microsoft.com/microsoft-edge/webview2/";

namespace {

std::wstring pasta_do_executavel() {
    // A path that does not fit is cut and the buffer's full size returned, so only a smaller
    // result is a whole path. With 260 characters of room, a result of 260 means another try with
    // 520.
    std::wstring caminho(MAX_PATH, L'\0');
    for (;;) {
        const DWORD tamanho = ::GetModuleFileNameW(nullptr, caminho.data(), static_cast<DWORD>(caminho.size()));
        if (tamanho == 0) return {};
        if (tamanho < caminho.size()) {
            caminho.resize(tamanho);
            break;
        }
        caminho.resize(caminho.size() * 2);
    }
    // The last separator is kept, so a file name can be appended directly: C:\Apps\q.exe gives
    // C:\Apps\. With no separator, npos + 1 wraps to 0 and the result is empty, which carregar()
    // takes as failure.
    return caminho.substr(0, caminho.find_last_of(L"\\/") + 1);
}

constexpr int BOTAO_DOWNLOAD = 100;

// The task dialog is in the common controls of version 6 only, which the
// application manifest asks for; without it, a plain question box.
bool perguntar_com_task_dialog(const std::wstring& titulo, const std::wstring& texto, bool* abrir) {
    HMODULE controles = ::GetModuleHandleW(L"comctl32.dll");
    if (!controles) controles = ::LoadLibraryExW(L"comctl32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    using Mostrar = decltype(&::TaskDialogIndirect);
    // Looked up at run time: a static import would keep the program from starting where comctl32
    // lacks this function.
    auto mostrar = controles ? reinterpret_cast<Mostrar>(
                                   reinterpret_cast<void*>(::GetProcAddress(controles, "TaskDialogIndirect")))
                             : nullptr;
    // False means no answer was obtained and *abrir is untouched, so the caller asks with a
    // message box instead.
    if (!mostrar) return false;
    const TASKDIALOG_BUTTON botoes[] = {{BOTAO_DOWNLOAD, L"Abrir página de download"}, {IDCLOSE, L"Fechar"}};
    TASKDIALOGCONFIG dialogo{};
    dialogo.cbSize = sizeof dialogo;
    // Lets Esc and the title bar's close button dismiss the dialog; that gives IDCANCEL, which
    // counts as not opening the page.
    dialogo.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION;
    dialogo.pszWindowTitle = titulo.c_str();
    dialogo.pszMainIcon = TD_WARNING_ICON;
    dialogo.pszContent = texto.c_str();
    dialogo.cButtons = static_cast<UINT>(std::size(botoes));
    dialogo.pButtons = botoes;
    dialogo.nDefaultButton = BOTAO_DOWNLOAD;
    int escolhido = 0;
    if (FAILED(mostrar(&dialogo, &escolhido, nullptr, nullptr))) return false;
    *abrir = escolhido == BOTAO_DOWNLOAD;
    return true;
}

}  // namespace

void avisar_motor_web_ausente(const std::string& produto) {
    const std::wstring titulo = largo_de_utf8(produto);
    const std::wstring texto = largo_de_utf8(MENSAGEM_MOTOR_WEB_AUSENTE);
    bool abrir = false;
    if (!perguntar_com_task_dialog(titulo, texto, &abrir)) {
        const std::wstring pergunta = texto + L"\n\nAbrir a página de download agora?";
        abrir = ::MessageBoxW(nullptr, pergunta.c_str(), titulo.c_str(), MB_YESNO | MB_ICONWARNING) == IDYES;
    }
    // The program is about to end for want of the engine: there is no window
    // left to tell that the browser did not open.
    if (abrir) (void)open_with_registered_handler(PAGINA_DOWNLOAD_MOTOR_WEB);
}

std::optional<MotorWeb> MotorWeb::carregar() {
    const std::wstring pasta = pasta_do_executavel();
    if (pasta.empty()) return std::nullopt;
    // A full path: the loader's own dependencies are looked up beside it too.
    HMODULE carregador =
        ::LoadLibraryExW((pasta + L"WebView2Loader.dll").c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!carregador) return std::nullopt;

    using PerguntarVersao = decltype(&::GetAvailableCoreWebView2BrowserVersionString);
    auto perguntar = reinterpret_cast<PerguntarVersao>(
        reinterpret_cast<void*>(::GetProcAddress(carregador, "GetAvailableCoreWebView2BrowserVersionString")));
    auto criar = reinterpret_cast<CriarAmbiente>(
        reinterpret_cast<void*>(::GetProcAddress(carregador, "CreateCoreWebView2EnvironmentWithOptions")));
    LPWSTR versao = nullptr;
    // Success with no version is the loader's way of saying no runtime was found.
    if (!perguntar || !criar || FAILED(perguntar(nullptr, &versao)) || !versao || !*versao) {
        // An empty version text is still an allocation to be freed.
        if (versao) ::CoTaskMemFree(versao);
        ::FreeLibrary(carregador);
        return std::nullopt;
    }
    std::wstring texto = versao;
    ::CoTaskMemFree(versao);
    return MotorWeb(carregador, criar, std::move(texto));
}

MotorWeb::MotorWeb(HMODULE carregador, CriarAmbiente criar, std::wstring versao)
    : carregador_(carregador), criar_ambiente_(criar), versao_(std::move(versao)) {}

// The source is left with a null handle, so its destructor does not unload the library that the
// new object now owns. carregar() relies on this when its result is moved into the optional.
MotorWeb::MotorWeb(MotorWeb&& outro) noexcept
    : carregador_(std::exchange(outro.carregador_, nullptr)),
      criar_ambiente_(std::exchange(outro.criar_ambiente_, nullptr)),
      versao_(std::move(outro.versao_)) {}

MotorWeb::~MotorWeb() {
    if (carregador_) ::FreeLibrary(carregador_);
}

}  // namespace quadrel::win32
