/*
 * Takes a permission request from its raising to one recorded answer. pedir_permissao runs the
 * handlers and then calls handlers_terminaram, which records the answer at once unless a handler
 * took a deferral; then Adiamento::Complete records it instead. Both ways end in
 * registrar_resposta, which reads the state as it stands at that moment.
 */
#include "webview_standin/permissao.h"

#include <string>
#include <utility>

#include "webview_standin/registro.h"

namespace standin {

HRESULT Adiamento::Complete() {
    if (!ao_concluir_) {
        registrar(L"ICoreWebView2Deferral::Complete de novo");
        return E_UNEXPECTED;
    }
    // The callback is emptied before it runs, so a second Complete, even one made from inside it,
    // takes the branch above.
    std::exchange(ao_concluir_, nullptr)();
    return S_OK;
}

HRESULT PermissaoPedida::get_Uri(LPWSTR* uri) {
    if (!uri) return E_POINTER;
    *uri = copia_para_o_chamador(uri_);
    return *uri ? S_OK : E_OUTOFMEMORY;
}

HRESULT PermissaoPedida::get_PermissionKind(COREWEBVIEW2_PERMISSION_KIND* tipo) {
    if (!tipo) return E_POINTER;
    *tipo = tipo_;
    return S_OK;
}

HRESULT PermissaoPedida::get_IsUserInitiated(BOOL* valor) {
    if (!valor) return E_POINTER;
    *valor = TRUE;
    return S_OK;
}

HRESULT PermissaoPedida::get_State(COREWEBVIEW2_PERMISSION_STATE* estado) {
    if (!estado) return E_POINTER;
    *estado = estado_;
    return S_OK;
}

HRESULT PermissaoPedida::put_State(COREWEBVIEW2_PERMISSION_STATE estado) {
    estado_ = estado;
    return S_OK;
}

HRESULT PermissaoPedida::get_SavesInProfile(BOOL* valor) {
    if (!valor) return E_POINTER;
    *valor = no_perfil_;
    return S_OK;
}

HRESULT PermissaoPedida::put_SavesInProfile(BOOL valor) {
    no_perfil_ = valor != FALSE;
    return S_OK;
}

// The engine holds the request open until the deferral is completed, and
// takes the state set by then.
HRESULT PermissaoPedida::GetDeferral(ICoreWebView2Deferral** adiamento) {
    if (!adiamento) return E_POINTER;
    // One deferral per request, since one Complete has to settle it.
    if (adiada_) return E_UNEXPECTED;
    adiada_ = true;
    // pedir_permissao drops its own reference on returning; this one, held by the callback, keeps
    // the request alive until Complete.
    Microsoft::WRL::ComPtr<PermissaoPedida> eu(this);
    auto feito = Microsoft::WRL::Make<Adiamento>([eu] { eu->registrar_resposta(true); });
    return feito.CopyTo(adiamento);
}

void PermissaoPedida::handlers_terminaram() {
    if (!adiada_) registrar_resposta(false);
}

void PermissaoPedida::registrar_resposta(bool adiada) {
    // The first answer recorded is final; later calls add no line.
    if (respondida_) return;
    respondida_ = true;
    registrar(L"permissao " + uri_ + L" " + std::to_wstring(tipo_) + L" estado=" + std::to_wstring(estado_) +
              L" adiada=" + std::to_wstring(adiada) + L" perfil=" + std::to_wstring(no_perfil_));
}

void pedir_permissao(Eventos<ICoreWebView2PermissionRequestedEventHandler>& handlers, ICoreWebView2* web_view,
                     const std::wstring& uri, COREWEBVIEW2_PERMISSION_KIND tipo) {
    auto argumentos = Microsoft::WRL::Make<PermissaoPedida>(uri, tipo);
    handlers.disparar(web_view, argumentos.Get());
    argumentos->handlers_terminaram();
}

}  // namespace standin
