// A navigation's answer that the engine saves instead of showing: once the
// navigation has ended, DownloadStarting, as the engine raises it, with the
// download's address. Only what a program that cancels such a download
// reads: the operation's address, Cancel and Handled.
#pragma once

#include <wrl/client.h>
#include <wrl/implements.h>

#include <string>

#include "webview_standin/argumentos.h"

namespace standin {

class OperacaoDownload final
    : public Microsoft::WRL::RuntimeClass<Classico, Stub<ICoreWebView2DownloadOperation>> {
public:
    explicit OperacaoDownload(std::wstring uri) : uri_(std::move(uri)) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override;

private:
    std::wstring uri_;
};

class DownloadIniciando final
    : public Microsoft::WRL::RuntimeClass<Classico, Stub<ICoreWebView2DownloadStartingEventArgs>> {
public:
    explicit DownloadIniciando(std::wstring uri) : operacao_(Microsoft::WRL::Make<OperacaoDownload>(std::move(uri))) {}
    HRESULT STDMETHODCALLTYPE get_DownloadOperation(ICoreWebView2DownloadOperation** operacao) override;
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancelado) override;
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancelado) override;
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* tratado) override;
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL tratado) override;
    bool cancelado() const { return cancelado_; }

private:
    Microsoft::WRL::ComPtr<OperacaoDownload> operacao_;
    bool cancelado_ = false, tratado_ = false;
};

}  // namespace standin
