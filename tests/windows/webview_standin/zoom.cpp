/*
 * Models the zoom with two factors: the one in effect, and the last one the program put.
 * put_ZoomFactor sets both, the wheel moves only the first, and documento_novo brings the first
 * back to the second. Each controller makes itself the latest one when constructed, and the free
 * functions at the end act on that one, doing nothing when there is none.
 */
#include "webview_standin/zoom.h"

#include <windows.h>

#include <wrl/implements.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include "webview_standin/argumentos.h"
#include "webview_standin/mais_tarde.h"
#include "webview_standin/objetos.h"
#include "webview_standin/registro.h"

namespace standin {
namespace {

// The engine's own levels for its Ctrl + wheel and keys.
constexpr std::array<double, 17> NIVEIS_DO_MOTOR = {0.25, 1.0 / 3, 0.5, 2.0 / 3, 0.75, 0.8, 0.9, 1.0, 1.1,
                                                    1.25, 1.5,     1.75, 2.0,    2.5,  3.0, 4.0, 5.0};

// Not an owning pointer, so the destructor must clear it. It does so only for the latest
// controller: with A made before B, destroying A leaves B in place, while destroying B leaves null
// even if A still lives.
ZoomDoControlador* ultimo = nullptr;

// %g drops trailing zeros and keeps six significant digits: 1.0 gives "1" and 1.0 / 3 gives
// "0.333333".
std::wstring fator_texto(double fator) {
    wchar_t texto[32];
    std::swprintf(texto, 32, L"%g", fator);
    return texto;
}

class TeclaPressionada final
    : public Microsoft::WRL::RuntimeClass<Classico, Stub<ICoreWebView2AcceleratorKeyPressedEventArgs>> {
public:
    explicit TeclaPressionada(UINT tecla) : tecla_(tecla) {}
    HRESULT STDMETHODCALLTYPE get_KeyEventKind(COREWEBVIEW2_KEY_EVENT_KIND* tipo) override {
        if (!tipo) return E_POINTER;
        *tipo = COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_VirtualKey(UINT* tecla) override {
        if (!tecla) return E_POINTER;
        *tecla = tecla_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* tratada) override {
        if (!tratada) return E_POINTER;
        *tratada = tratada_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL tratada) override {
        tratada_ = tratada;
        return S_OK;
    }
    bool tratada() const { return tratada_ != FALSE; }

private:
    UINT tecla_;
    BOOL tratada_ = FALSE;
};

}  // namespace

ZoomDoControlador::ZoomDoControlador() { ultimo = this; }
ZoomDoControlador::~ZoomDoControlador() {
    if (ultimo == this) ultimo = nullptr;
}

HRESULT ZoomDoControlador::get_ZoomFactor(double* zoomFactor) {
    if (!zoomFactor) return E_POINTER;
    *zoomFactor = fator_;
    return S_OK;
}

HRESULT ZoomDoControlador::put_ZoomFactor(double zoomFactor) {
    registrar(L"ICoreWebView2Controller::put_ZoomFactor " + fator_texto(zoomFactor));
    // Written as a negation so that NaN is refused along with zero and negatives. The request has
    // been recorded by then.
    if (!(zoomFactor > 0)) return E_INVALIDARG;
    // Kept even when the factor in effect doesn't change: if the wheel went from 1 to 1.1 and the
    // program then puts 1.1, no event is raised, but the next document stays at 1.1 instead of
    // returning to 1.
    dado_ = zoomFactor;
    if (std::abs(zoomFactor - fator_) < 1e-9) return S_OK;
    fator_ = zoomFactor;
    registrar(L"zoom " + fator_texto(fator_) + L" programa");
    // Raised after the call has returned, as the engine does.
    mais_tarde([self = reter(static_cast<ICoreWebView2Controller*>(this)), este = this] {
        // The event carries no arguments, so a handler reads the factor from the sender and gets
        // the one in effect by then, which a later put may have changed.
        este->ao_mudar_zoom_.disparar(self.Get(), static_cast<IUnknown*>(nullptr));
    });
    return S_OK;
}

// Writes the add and remove pair of one event over its handler list. Only the add is recorded,
// under the event's own name.
#define QUADREL_STANDIN_EVENTO(nome, Handler, lista)                                                  \
    HRESULT ZoomDoControlador::add_##nome(Handler* h, EventRegistrationToken* t) {                   \
        registrar(L"ICoreWebView2Controller::add_" #nome);                                            \
        return lista.adicionar(h, t);                                                                 \
    }                                                                                                 \
    HRESULT ZoomDoControlador::remove_##nome(EventRegistrationToken t) { return lista.remover(t); }

QUADREL_STANDIN_EVENTO(ZoomFactorChanged, ICoreWebView2ZoomFactorChangedEventHandler, ao_mudar_zoom_)
QUADREL_STANDIN_EVENTO(AcceleratorKeyPressed, ICoreWebView2AcceleratorKeyPressedEventHandler, ao_pressionar_tecla_)

#undef QUADREL_STANDIN_EVENTO

void ZoomDoControlador::mudar(double fator, const wchar_t* motivo) {
    // Stored before the event, so that handlers reading get_ZoomFactor see the new factor. Unlike
    // put_ZoomFactor, this raises the event before returning.
    fator_ = fator;
    registrar(L"zoom " + fator_texto(fator_) + L" " + motivo);
    ao_mudar_zoom_.disparar(static_cast<ICoreWebView2Controller*>(this), static_cast<IUnknown*>(nullptr));
}

void ZoomDoControlador::tecla(UINT tecla, bool ctrl, bool shift, bool alt) {
    // A copy of the thread's state, put back once the handlers have run so that the pretend
    // modifiers don't leak into later input.
    BYTE antes[256]{};
    ::GetKeyboardState(antes);
    BYTE durante[256];
    std::copy(std::begin(antes), std::end(antes), std::begin(durante));
    // Sets or clears both the general and the left-hand code of a modifier, as GetKeyState can be
    // asked for either; 0x80 is the down bit.
    auto segurar = [&](std::initializer_list<int> teclas, bool sim) {
        for (int t : teclas) durante[t] = sim ? 0x80 : 0;
    };
    segurar({VK_CONTROL, VK_LCONTROL}, ctrl);
    segurar({VK_SHIFT, VK_LSHIFT}, shift);
    segurar({VK_MENU, VK_LMENU}, alt);
    ::SetKeyboardState(durante);
    auto argumentos = Microsoft::WRL::Make<TeclaPressionada>(tecla);
    ao_pressionar_tecla_.disparar(static_cast<ICoreWebView2Controller*>(this), argumentos.Get());
    ::SetKeyboardState(antes);
    registrar(L"tecla " + std::to_wstring(tecla) + L" ctrl=" + std::to_wstring(ctrl) + L" tratada=" +
              std::to_wstring(argumentos->tratada()));
}

void ZoomDoControlador::rodinha(int voltas, bool ctrl) {
    // The loops below count `voltas` down to zero, and the log needs the number asked for.
    const int pedidas = voltas;
    // Without Ctrl the page scrolls.
    if (!ctrl) voltas = 0;
    for (; voltas > 0; --voltas) {
        // Stays at the top level when none is higher, so a turn at 5 changes nothing. From 1, two
        // turns give 1.1 and then 1.25, each with its own event. The 0.001 margin treats a rounded
        // factor as its level: from 0.333 the next is 0.5, not 1.0 / 3.
        double proximo = NIVEIS_DO_MOTOR.back();
        for (double nivel : NIVEIS_DO_MOTOR)
            if (nivel > fator_ + 0.001) {
                proximo = nivel;
                break;
            }
        if (proximo != fator_) mudar(proximo, L"rodinha");
    }
    for (; voltas < 0; ++voltas) {
        // The same search from the top down: from 1 one turn gives 0.9, and at 0.25 nothing
        // changes.
        double proximo = NIVEIS_DO_MOTOR.front();
        for (auto it = NIVEIS_DO_MOTOR.rbegin(); it != NIVEIS_DO_MOTOR.rend(); ++it)
            if (*it < fator_ - 0.001) {
                proximo = *it;
                break;
            }
        if (proximo != fator_) mudar(proximo, L"rodinha");
    }
    registrar(L"rodinha " + std::to_wstring(pedidas) + L" ctrl=" + std::to_wstring(ctrl) + L" zoom=" +
              fator_texto(fator_));
}

void ZoomDoControlador::documento_novo() {
    // After a wheel move to 1.25 with 1 last put, this returns to 1 and raises the event. The line
    // below is recorded in either case.
    if (std::abs(fator_ - dado_) > 1e-9) mudar(dado_, L"documento");
    registrar(L"zoom_do_documento " + fator_texto(fator_));
}

void zoom_do_documento_novo() {
    if (ultimo) ultimo->documento_novo();
}

bool fazer_zoom(const nlohmann::json& comando) {
    // A modifier left out of the command counts as not held.
    auto sim = [&](const char* chave) { return comando.value(chave, false); };
    if (comando.contains("tecla") && comando["tecla"].is_number_integer()) {
        // With no controller the key is dropped, yet the command still counts as handled. A
        // command holding both "tecla" and "rodinha" is taken as a key.
        if (ultimo) ultimo->tecla(comando["tecla"].get<UINT>(), sim("ctrl"), sim("shift"), sim("alt"));
        return true;
    }
    if (comando.contains("rodinha") && comando["rodinha"].is_number_integer()) {
        if (ultimo) ultimo->rodinha(comando["rodinha"].get<int>(), sim("ctrl"));
        return true;
    }
    return false;
}

}  // namespace standin
