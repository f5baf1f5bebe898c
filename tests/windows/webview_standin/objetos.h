// The stand-in engine's objects: an environment that makes controllers, a
// controller over one web view, and the web view. What the tests will drive
// is overridden here and recorded with its arguments; everything else is the
// generated stubs' (recorded and refused).
#pragma once

#include <wrl/client.h>
#include <wrl/implements.h>

#include <string>

#include "webview_standin/stubs.h"

namespace standin {

using Classico = Microsoft::WRL::RuntimeClassFlags<Microsoft::WRL::ClassicCom>;

class Configuracoes final : public Microsoft::WRL::RuntimeClass<Classico, Stub<ICoreWebView2Settings>> {};

class WebView final : public Microsoft::WRL::RuntimeClass<Classico, Stub<ICoreWebView2>> {
public:
    HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override;
    HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override;
    HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
        LPCWSTR javaScript, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override;
    HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR javaScript, ICoreWebView2ExecuteScriptCompletedHandler* handler) override;
    HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR webMessageAsJson) override;

private:
    Microsoft::WRL::ComPtr<Configuracoes> configuracoes_ = Microsoft::WRL::Make<Configuracoes>();
    unsigned scripts_ = 0;
};

class Controlador final : public Microsoft::WRL::RuntimeClass<Classico, Stub<ICoreWebView2Controller2>> {
public:
    HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** coreWebView2) override;
    HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override;
    HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL isVisible) override;
    HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR color) override;
    HRESULT STDMETHODCALLTYPE Close() override;

private:
    Microsoft::WRL::ComPtr<WebView> web_view_ = Microsoft::WRL::Make<WebView>();
};

class Ambiente final : public Microsoft::WRL::RuntimeClass<Classico, Stub<ICoreWebView2Environment>> {
public:
    explicit Ambiente(std::wstring versao) : versao_(std::move(versao)) {}

    HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND parentWindow, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override;
    HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* versionInfo) override;

private:
    std::wstring versao_;
};

// A reference of the caller's own to what it was given, as a lambda keeps it
// until work done later runs.
template <typename Interface>
Microsoft::WRL::ComPtr<Interface> reter(Interface* objeto) {
    return Microsoft::WRL::ComPtr<Interface>(objeto);
}

// A copy of the text in memory the caller frees with CoTaskMemFree, as the
// engine hands out strings.
LPWSTR copia_para_o_chamador(const std::wstring& texto);

}  // namespace standin
