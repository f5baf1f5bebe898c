// A page's permission request as the engine raises it: the program's
// handlers may answer at once (put_State) or take a deferral and answer
// later, from the loop, once they have asked the user; and they may keep the
// answer out of the profile (SavesInProfile). The answer is recorded when it
// is final, as
//   permissao <uri> <COREWEBVIEW2_PERMISSION_KIND> estado=<state> adiada=<0|1> perfil=<0|1>
// (adiada: given through a deferral; perfil: to be kept in the profile).
#pragma once

#include <wrl/client.h>
#include <wrl/implements.h>

#include <functional>
#include <string>

#include "webview_standin/argumentos.h"
#include "webview_standin/eventos.h"

namespace standin {

class Adiamento final : public Microsoft::WRL::RuntimeClass<Classico, Stub<ICoreWebView2Deferral>> {
public:
    explicit Adiamento(std::function<void()> ao_concluir) : ao_concluir_(std::move(ao_concluir)) {}
    HRESULT STDMETHODCALLTYPE Complete() override;

private:
    std::function<void()> ao_concluir_;
};

class PermissaoPedida final
    : public Microsoft::WRL::RuntimeClass<Classico, Stub<ICoreWebView2PermissionRequestedEventArgs3>> {
public:
    PermissaoPedida(std::wstring uri, COREWEBVIEW2_PERMISSION_KIND tipo) : uri_(std::move(uri)), tipo_(tipo) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override;
    HRESULT STDMETHODCALLTYPE get_PermissionKind(COREWEBVIEW2_PERMISSION_KIND* tipo) override;
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* valor) override;
    HRESULT STDMETHODCALLTYPE get_State(COREWEBVIEW2_PERMISSION_STATE* estado) override;
    HRESULT STDMETHODCALLTYPE put_State(COREWEBVIEW2_PERMISSION_STATE estado) override;
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** adiamento) override;
    HRESULT STDMETHODCALLTYPE get_SavesInProfile(BOOL* valor) override;
    HRESULT STDMETHODCALLTYPE put_SavesInProfile(BOOL valor) override;

    // After the handlers ran: the answer now, unless a deferral was taken.
    void handlers_terminaram();

private:
    void registrar_resposta(bool adiada);

    std::wstring uri_;
    COREWEBVIEW2_PERMISSION_KIND tipo_;
    COREWEBVIEW2_PERMISSION_STATE estado_ = COREWEBVIEW2_PERMISSION_STATE_DEFAULT;
    bool no_perfil_ = true;  // the engine's default
    bool adiada_ = false;
    bool respondida_ = false;
};

// Raises the request at the web view's handlers.
void pedir_permissao(Eventos<ICoreWebView2PermissionRequestedEventHandler>& handlers, ICoreWebView2* web_view,
                     const std::wstring& uri, COREWEBVIEW2_PERMISSION_KIND tipo);

}  // namespace standin
