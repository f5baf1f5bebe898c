// The engine's downloads (ICoreWebView2_4::add_DownloadStarting): the
// event's arguments, on which the program may cancel the download, choose
// its file and hide the engine's own download window, and the operation
// whose state the test drives to its end.
//
// What each led to goes to the record:
//   download <n> <url> cancelado=<0|1> tratado=<0|1> destino=<file>
//   fim_download <n> <estado>   COREWEBVIEW2_DOWNLOAD_STATE
#pragma once

#include <wrl/client.h>
#include <wrl/implements.h>

#include <string>

#include "webview_standin/argumentos.h"
#include "webview_standin/eventos.h"
#include "webview_standin/stubs.h"

namespace standin {

class Download final : public Microsoft::WRL::RuntimeClass<Classico, Stub<ICoreWebView2DownloadOperation>> {
public:
    Download(std::wstring uri, std::wstring destino) : uri_(std::move(uri)), destino_(std::move(destino)) {}
    HRESULT STDMETHODCALLTYPE add_StateChanged(ICoreWebView2StateChangedEventHandler* h,
                                               EventRegistrationToken* t) override;
    HRESULT STDMETHODCALLTYPE remove_StateChanged(EventRegistrationToken t) override;
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override;
    HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* caminho) override;
    HRESULT STDMETHODCALLTYPE get_State(COREWEBVIEW2_DOWNLOAD_STATE* estado) override;
    HRESULT STDMETHODCALLTYPE get_InterruptReason(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON* motivo) override;
    HRESULT STDMETHODCALLTYPE Cancel() override;

    void escolher_destino(std::wstring destino) { destino_ = std::move(destino); }
    const std::wstring& destino() const { return destino_; }
    void terminar(bool interrompido, const std::string& conteudo);

private:
    std::wstring uri_, destino_;
    COREWEBVIEW2_DOWNLOAD_STATE estado_ = COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
    Eventos<ICoreWebView2StateChangedEventHandler> ao_mudar_estado_;
};

class InicioDownload final
    : public Microsoft::WRL::RuntimeClass<Classico, Stub<ICoreWebView2DownloadStartingEventArgs>> {
public:
    explicit InicioDownload(Microsoft::WRL::ComPtr<Download> download) : download_(std::move(download)) {}
    HRESULT STDMETHODCALLTYPE get_DownloadOperation(ICoreWebView2DownloadOperation** operacao) override;
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* valor) override;
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL valor) override;
    HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* caminho) override;
    HRESULT STDMETHODCALLTYPE put_ResultFilePath(LPCWSTR caminho) override;
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* valor) override;
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL valor) override;
    bool cancelado() const { return cancelado_; }
    bool tratado() const { return tratado_; }

private:
    Microsoft::WRL::ComPtr<Download> download_;
    bool cancelado_ = false, tratado_ = false;
};

// The n-th download that went ahead ends (done, or interrupted).
void terminar_download(int n, bool interrompido, const std::string& conteudo);

}  // namespace standin
