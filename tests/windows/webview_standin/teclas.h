// A key pressed while the view has the keyboard, as the engine raises it on
// its controller before the page sees it: the program's accelerator handlers
// first, and the page only gets the key when none of them handled it.
#pragma once

#include <wrl/client.h>
#include <wrl/implements.h>

#include "webview_standin/argumentos.h"

namespace standin {

class Controlador;

class TeclaPressionada final
    : public Microsoft::WRL::RuntimeClass<Classico, Stub<ICoreWebView2AcceleratorKeyPressedEventArgs>> {
public:
    explicit TeclaPressionada(UINT tecla) : tecla_(tecla) {}
    HRESULT STDMETHODCALLTYPE get_KeyEventKind(COREWEBVIEW2_KEY_EVENT_KIND* tipo) override;
    HRESULT STDMETHODCALLTYPE get_VirtualKey(UINT* tecla) override;
    HRESULT STDMETHODCALLTYPE get_KeyEventLParam(INT* lparam) override;
    HRESULT STDMETHODCALLTYPE get_PhysicalKeyStatus(COREWEBVIEW2_PHYSICAL_KEY_STATUS* estado) override;
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* tratada) override;
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL tratada) override;
    bool tratada() const { return tratada_; }

private:
    UINT tecla_;
    bool tratada_ = false;
};

// The controller whose view has the keyboard from now on (the latest made).
void teclado_de(Microsoft::WRL::ComPtr<Controlador> controlador);

// The key `tecla` (a virtual-key code) pressed with Ctrl held, or alone, on
// that controller; recorded as "tecla <code> ctrl=<0|1> tratada=<0|1>".
void pressionar(UINT tecla, bool ctrl);

}  // namespace standin
