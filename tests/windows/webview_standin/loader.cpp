// The stand-in engine, in place of WebView2Loader.dll beside the program in
// the tests: the runtime cannot be installed under Wine, so the program's
// view is driven through this DLL, built from the real SDK headers.
//
// It answers the runtime's version (the program's start-up check) and makes
// an environment whose controller holds one web view (objetos.h), recording
// every call; the tests drive the page through controle.h.
#include <windows.h>

#include "platform/win32/webview2_sdk.h"
#include "webview_standin/mais_tarde.h"
#include "webview_standin/objetos.h"
#include "webview_standin/registro.h"

namespace {

constexpr wchar_t VERSAO[] = L"0.0.0.0 quadrel-standin";

}  // namespace

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
GetAvailableCoreWebView2BrowserVersionString(PCWSTR browserExecutableFolder, LPWSTR* versionInfo) {
    standin::registrar(L"GetAvailableCoreWebView2BrowserVersionString");
    if (!versionInfo) return E_POINTER;
    (void)browserExecutableFolder;
    *versionInfo = standin::copia_para_o_chamador(VERSAO);
    return *versionInfo ? S_OK : E_OUTOFMEMORY;
}

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browserExecutableFolder, PCWSTR userDataFolder, ICoreWebView2EnvironmentOptions* environmentOptions,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* environmentCreatedHandler) {
    (void)browserExecutableFolder;
    standin::registrar(std::wstring(L"CreateCoreWebView2EnvironmentWithOptions ") +
                       (userDataFolder ? userDataFolder : L"(null)"));
    standin::registrar_inicio(userDataFolder, environmentOptions);
    if (!environmentCreatedHandler) return E_POINTER;
    Microsoft::WRL::ComPtr<standin::Ambiente> ambiente = Microsoft::WRL::Make<standin::Ambiente>(VERSAO);
    if (!ambiente) return E_OUTOFMEMORY;
    standin::mais_tarde([handler = standin::reter(environmentCreatedHandler), ambiente] {
        handler->Invoke(S_OK, ambiente.Get());
    });
    return S_OK;
}

// Unloaded by FreeLibrary (not at the process's end): the work window goes
// first, while its procedure is still there.
BOOL WINAPI DllMain(HINSTANCE, DWORD razao, LPVOID reservado) {
    if (razao == DLL_PROCESS_DETACH && reservado == nullptr) standin::encerrar();
    return TRUE;
}
