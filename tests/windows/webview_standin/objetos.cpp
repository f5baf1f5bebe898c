#include "webview_standin/objetos.h"

#include "webview_standin/mais_tarde.h"

#include <cwchar>
#include <string>

namespace standin {

namespace {

std::wstring numero(long long valor) { return std::to_wstring(valor); }

}  // namespace

LPWSTR copia_para_o_chamador(const std::wstring& texto) {
    auto* copia = static_cast<LPWSTR>(::CoTaskMemAlloc((texto.size() + 1) * sizeof(wchar_t)));
    if (copia) std::wmemcpy(copia, texto.c_str(), texto.size() + 1);
    return copia;
}

HRESULT WebView::get_Settings(ICoreWebView2Settings** settings) {
    if (!settings) return E_POINTER;
    return configuracoes_.CopyTo(settings);
}

HRESULT WebView::Navigate(LPCWSTR uri) {
    registrar(std::wstring(L"ICoreWebView2::Navigate ") + (uri ? uri : L""));
    return S_OK;
}

HRESULT WebView::AddScriptToExecuteOnDocumentCreated(
    LPCWSTR javaScript, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) {
    registrar(std::wstring(L"ICoreWebView2::AddScriptToExecuteOnDocumentCreated ") + (javaScript ? javaScript : L""));
    const std::wstring id = L"script-" + numero(++scripts_);
    if (handler) {
        mais_tarde([handler = reter(handler), id] { handler->Invoke(S_OK, id.c_str()); });
    }
    return S_OK;
}

HRESULT WebView::ExecuteScript(LPCWSTR javaScript, ICoreWebView2ExecuteScriptCompletedHandler* handler) {
    registrar(std::wstring(L"ICoreWebView2::ExecuteScript ") + (javaScript ? javaScript : L""));
    if (handler) {
        mais_tarde([handler = reter(handler)] { handler->Invoke(S_OK, L"null"); });
    }
    return S_OK;
}

HRESULT WebView::PostWebMessageAsJson(LPCWSTR webMessageAsJson) {
    registrar(std::wstring(L"ICoreWebView2::PostWebMessageAsJson ") + (webMessageAsJson ? webMessageAsJson : L""));
    return S_OK;
}

HRESULT Controlador::get_CoreWebView2(ICoreWebView2** coreWebView2) {
    if (!coreWebView2) return E_POINTER;
    return web_view_.CopyTo(coreWebView2);
}

HRESULT Controlador::put_Bounds(RECT bounds) {
    registrar(L"ICoreWebView2Controller::put_Bounds " + numero(bounds.left) + L" " + numero(bounds.top) + L" " +
              numero(bounds.right) + L" " + numero(bounds.bottom));
    return S_OK;
}

HRESULT Controlador::put_IsVisible(BOOL isVisible) {
    registrar(L"ICoreWebView2Controller::put_IsVisible " + numero(isVisible));
    return S_OK;
}

HRESULT Controlador::put_DefaultBackgroundColor(COREWEBVIEW2_COLOR color) {
    registrar(L"ICoreWebView2Controller2::put_DefaultBackgroundColor " + numero(color.A) + L" " + numero(color.R) +
              L" " + numero(color.G) + L" " + numero(color.B));
    return S_OK;
}

HRESULT Controlador::Close() {
    registrar(L"ICoreWebView2Controller::Close");
    return S_OK;
}

HRESULT Ambiente::CreateCoreWebView2Controller(HWND parentWindow,
                                               ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
    registrar(L"ICoreWebView2Environment::CreateCoreWebView2Controller");
    if (!handler) return E_POINTER;
    if (!::IsWindow(parentWindow)) return E_INVALIDARG;
    Microsoft::WRL::ComPtr<Controlador> controlador = Microsoft::WRL::Make<Controlador>();
    if (!controlador) return E_OUTOFMEMORY;
    mais_tarde([handler = reter(handler), controlador] { handler->Invoke(S_OK, controlador.Get()); });
    return S_OK;
}

HRESULT Ambiente::get_BrowserVersionString(LPWSTR* versionInfo) {
    if (!versionInfo) return E_POINTER;
    *versionInfo = copia_para_o_chamador(versao_);
    return *versionInfo ? S_OK : E_OUTOFMEMORY;
}

}  // namespace standin
