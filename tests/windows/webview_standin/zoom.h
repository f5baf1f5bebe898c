// The stand-in engine's zoom: the controller's zoom factor, its change
// event, the accelerator keys and the engine's own Ctrl + wheel, as the
// engine has them:
// - put_ZoomFactor sets the factor and makes it the one the engine keeps
//   for the documents that follow; ZoomFactorChanged is raised later, when
//   the factor changed;
// - Ctrl + wheel (with the zoom control on, the engine's default) moves the
//   factor to the engine's next level, between 25 % and 500 %, and raises
//   ZoomFactorChanged at once; a level so reached goes back to the last one
//   the program put at the next document;
// - a key is raised as AcceleratorKeyPressed with the modifiers the test
//   asked for held in the thread's keyboard state (GetKeyState), as when
//   the user holds them.
// Recorded (registro.h): every put_ZoomFactor, "zoom <factor> <why>" at each
// change of the engine's factor, "zoom_do_documento <factor>" as each
// document is in place, "tecla <vk> ctrl=<0|1> tratada=<0|1>" and "rodinha <turns> ctrl=<0|1> zoom=<factor
// after them>".
#pragma once

#include <nlohmann/json.hpp>

#include "webview_standin/eventos.h"
#include "webview_standin/stubs.h"

namespace standin {

class ZoomDoControlador : public Stub<ICoreWebView2Controller2> {
public:
    ZoomDoControlador();
    ~ZoomDoControlador();

    HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* zoomFactor) override;
    HRESULT STDMETHODCALLTYPE put_ZoomFactor(double zoomFactor) override;
    HRESULT STDMETHODCALLTYPE add_ZoomFactorChanged(ICoreWebView2ZoomFactorChangedEventHandler* h,
                                                    EventRegistrationToken* t) override;
    HRESULT STDMETHODCALLTYPE remove_ZoomFactorChanged(EventRegistrationToken t) override;
    HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(ICoreWebView2AcceleratorKeyPressedEventHandler* h,
                                                        EventRegistrationToken* t) override;
    HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(EventRegistrationToken t) override;

    void tecla(UINT tecla, bool ctrl, bool shift, bool alt);
    void rodinha(int voltas, bool ctrl);
    void documento_novo();

private:
    void mudar(double fator, const wchar_t* motivo);

    double fator_ = 1.0;
    double dado_ = 1.0;  // the last factor the program put
    Eventos<ICoreWebView2ZoomFactorChangedEventHandler> ao_mudar_zoom_;
    Eventos<ICoreWebView2AcceleratorKeyPressedEventHandler> ao_pressionar_tecla_;
};

// The latest controller's new document (objetos.cpp, as each document
// comes in place).
void zoom_do_documento_novo();

// The tests' commands for the zoom (controle.h), true when `comando` was one:
//   {"tecla": vk, "ctrl": bool, "shift": bool, "alt": bool}   a key pressed
//   {"rodinha": turns, "ctrl": bool}   the wheel, up (positive) or down
bool fazer_zoom(const nlohmann::json& comando);

}  // namespace standin
