// The stand-in engine, in place of WebView2Loader.dll beside the program in
// the tests: the runtime cannot be installed under Wine, so the program's
// view is driven through this DLL, built from the real SDK headers.
//
// So far it answers the runtime's version (the program's start-up check), and
// refuses to make an environment, recording that it was asked. The COM
// objects the view uses (environment, controller, web view) come next; see
// docs/windows-webview.md.
#include <windows.h>

#include <cwchar>

#include "platform/win32/webview2_sdk.h"
#include "webview_standin/registro.h"

namespace {

constexpr wchar_t VERSAO[] = L"0.0.0.0 quadrel-standin";

}  // namespace

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
GetAvailableCoreWebView2BrowserVersionString(PCWSTR browserExecutableFolder, LPWSTR* versionInfo) {
    standin::registrar(L"GetAvailableCoreWebView2BrowserVersionString");
    if (!versionInfo) return E_POINTER;
    (void)browserExecutableFolder;
    const size_t bytes = sizeof(VERSAO);
    *versionInfo = static_cast<LPWSTR>(::CoTaskMemAlloc(bytes));
    if (!*versionInfo) return E_OUTOFMEMORY;
    std::wmemcpy(*versionInfo, VERSAO, bytes / sizeof(wchar_t));
    return S_OK;
}

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browserExecutableFolder, PCWSTR userDataFolder, ICoreWebView2EnvironmentOptions* environmentOptions,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* environmentCreatedHandler) {
    (void)browserExecutableFolder;
    (void)environmentOptions;
    standin::registrar(std::wstring(L"CreateCoreWebView2EnvironmentWithOptions ") +
                       (userDataFolder ? userDataFolder : L"(null)"));
    if (!environmentCreatedHandler) return E_POINTER;
    return E_NOTIMPL;
}
