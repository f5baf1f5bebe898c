// The web engine's loader, WebView2Loader.dll, taken from the executable's
// own folder only (never from the search path, where another folder's copy
// could stand in for it), and what it says about the installed runtime.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "platform/win32/webview2_sdk.h"

namespace quadrel::win32 {

class MotorWeb {
public:
    using CriarAmbiente = decltype(&::CreateCoreWebView2EnvironmentWithOptions);

    // The loader beside the executable with the runtime's version, or nothing
    // when the loader is missing or finds no runtime installed.
    static std::optional<MotorWeb> carregar();

    MotorWeb(MotorWeb&& outro) noexcept;
    MotorWeb& operator=(MotorWeb&&) = delete;
    ~MotorWeb();

    const std::wstring& versao() const { return versao_; }
    CriarAmbiente criar_ambiente() const { return criar_ambiente_; }

private:
    MotorWeb(HMODULE carregador, CriarAmbiente criar, std::wstring versao);

    HMODULE carregador_;
    CriarAmbiente criar_ambiente_;
    std::wstring versao_;
};

// What the user is told when there is no engine: what is missing, in one
// plain sentence, and where to get it.
extern const char* const MENSAGEM_MOTOR_WEB_AUSENTE;
// The runtime's download page, as the installer offers it too.
extern const char* const PAGINA_DOWNLOAD_MOTOR_WEB;

// The message as a dialog titled with the product's name, with a button that
// opens the download page in the user's browser; returns once it is closed.
void avisar_motor_web_ausente(const std::string& produto);

}  // namespace quadrel::win32
