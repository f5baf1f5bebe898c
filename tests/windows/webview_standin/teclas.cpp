/*
 * Presses keys on the controller that has the keyboard. pressionar passes the key to the
 * controller last given to teclado_de, whose tecla sets the thread's modifier state, raises the
 * event, restores the state and records whether a handler took the key.
 */
#include "webview_standin/teclas.h"

#include <windows.h>

#include <string>

#include "webview_standin/objetos.h"
#include "webview_standin/registro.h"

namespace standin {

namespace {

// An owning reference: the controller stays alive until teclado_de replaces it, even if the
// program has let it go.
Microsoft::WRL::ComPtr<Controlador> com_teclado;

// The thread's keyboard state as the key's message would leave it: the
// program reads the modifiers with GetKeyState, as it would with a real key.
class Modificadores {
public:
    // Saves the whole state for the destructor to put back, and changes only the modifiers in a
    // copy.
    explicit Modificadores(bool ctrl) {
        ::GetKeyboardState(antes_);
        BYTE agora[256];
        std::copy(std::begin(antes_), std::end(antes_), agora);
        // Clears modifiers that may really be down, so that the outcome depends on `ctrl` alone.
        for (int tecla : {VK_CONTROL, VK_LCONTROL, VK_SHIFT, VK_MENU}) agora[tecla] = 0;
        // 0x80 is the bit that GetKeyState reports as down. Both codes are set because a program
        // may ask for either.
        if (ctrl) agora[VK_CONTROL] = agora[VK_LCONTROL] = 0x80;
        ::SetKeyboardState(agora);
    }
    ~Modificadores() { ::SetKeyboardState(antes_); }

private:
    BYTE antes_[256]{};
};

}  // namespace

HRESULT TeclaPressionada::get_KeyEventKind(COREWEBVIEW2_KEY_EVENT_KIND* tipo) {
    if (!tipo) return E_POINTER;
    *tipo = COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN;
    return S_OK;
}
HRESULT TeclaPressionada::get_VirtualKey(UINT* tecla) {
    if (!tecla) return E_POINTER;
    *tecla = tecla_;
    return S_OK;
}
HRESULT TeclaPressionada::get_KeyEventLParam(INT* lparam) {
    if (!lparam) return E_POINTER;
    *lparam = 1;  // one press, not repeated
    return S_OK;
}
// Matches the LParam above: a repeat count of one and no flag set.
HRESULT TeclaPressionada::get_PhysicalKeyStatus(COREWEBVIEW2_PHYSICAL_KEY_STATUS* estado) {
    if (!estado) return E_POINTER;
    *estado = COREWEBVIEW2_PHYSICAL_KEY_STATUS{1, 0, FALSE, FALSE, FALSE, FALSE};
    return S_OK;
}
HRESULT TeclaPressionada::get_Handled(BOOL* tratada) {
    if (!tratada) return E_POINTER;
    *tratada = tratada_;
    return S_OK;
}
HRESULT TeclaPressionada::put_Handled(BOOL tratada) {
    tratada_ = tratada != FALSE;
    return S_OK;
}

HRESULT Controlador::add_AcceleratorKeyPressed(ICoreWebView2AcceleratorKeyPressedEventHandler* h,
                                               EventRegistrationToken* t) {
    registrar(L"ICoreWebView2Controller::add_AcceleratorKeyPressed");
    return ao_pressionar_.adicionar(h, t);
}
HRESULT Controlador::remove_AcceleratorKeyPressed(EventRegistrationToken t) { return ao_pressionar_.remover(t); }

void Controlador::tecla(UINT codigo, bool ctrl) {
    auto argumentos = Microsoft::WRL::Make<TeclaPressionada>(codigo);
    {
        // The inner block ends the modifiers' life as soon as the handlers have run, before
        // anything else happens.
        Modificadores modificadores(ctrl);
        ao_pressionar_.disparar(this, argumentos.Get());
    }
    // Read after the event, since put_Handled changes it while the handlers run.
    registrar(L"tecla " + std::to_wstring(codigo) + L" ctrl=" + std::to_wstring(ctrl) + L" tratada=" +
              std::to_wstring(argumentos->tratada()));
}

void teclado_de(Microsoft::WRL::ComPtr<Controlador> controlador) { com_teclado = std::move(controlador); }

void pressionar(UINT tecla, bool ctrl) {
    // A key pressed before any controller was given still leaves a line, so it isn't lost
    // silently.
    if (!com_teclado) {
        registrar(L"tecla " + std::to_wstring(tecla) + L" sem controlador");
        return;
    }
    com_teclado->tecla(tecla, ctrl);
}

}  // namespace standin
