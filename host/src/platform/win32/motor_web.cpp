/*
 * Finds the WebView2 loader DLL beside the executable, loads it and asks it for the installed
 * runtime's version. carregar returns a MotorWeb only when the library, both of its functions and
 * a version are present; otherwise the result is empty and a loaded library is released. The
 * object then owns the library and unloads it when destroyed.
 */
#include "platform/win32/motor_web.h"

#include <utility>

namespace quadrel::win32 {

const char* const MENSAGEM_MOTOR_WEB_AUSENTE =
    "o componente Microsoft Edge WebView2 Runtime, que mostra o aplicativo, não está instalado neste "
    "computador.\n\nInstale-o (é gratuito) pela página "
    "https://developer.microsoft.com/microsoft-edge/webview2/ — opção \"Evergreen Bootstrapper\" — "
    "e abra o Orvalis Quadrel de novo.";

namespace {

std::wstring pasta_do_executavel() {
    std::wstring caminho(MAX_PATH, L'\0');
    for (;;) {
        const DWORD tamanho = ::GetModuleFileNameW(nullptr, caminho.data(), static_cast<DWORD>(caminho.size()));
        if (tamanho == 0) return {};
        // A return equal to the buffer's size means the path was cut, so the buffer doubles, from
        // 260 to 520 and on, until it fits.
        if (tamanho < caminho.size()) {
            caminho.resize(tamanho);
            break;
        }
        caminho.resize(caminho.size() * 2);
    }
    return caminho.substr(0, caminho.find_last_of(L"\\/") + 1);
}

}  // namespace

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
    // The address lies inside the library and is good only while it stays loaded.
    auto criar = reinterpret_cast<CriarAmbiente>(
        reinterpret_cast<void*>(::GetProcAddress(carregador, "CreateCoreWebView2EnvironmentWithOptions")));
    LPWSTR versao = nullptr;
    // Success with no version is the loader's way of saying no runtime was found.
    if (!perguntar || !criar || FAILED(perguntar(nullptr, &versao)) || !versao || !*versao) {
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

// Emptying the source leaves one owner, so the library is freed once.
MotorWeb::MotorWeb(MotorWeb&& outro) noexcept
    : carregador_(std::exchange(outro.carregador_, nullptr)),
      criar_ambiente_(std::exchange(outro.criar_ambiente_, nullptr)),
      versao_(std::move(outro.versao_)) {}

MotorWeb::~MotorWeb() {
    if (carregador_) ::FreeLibrary(carregador_);
}

}  // namespace quadrel::win32
