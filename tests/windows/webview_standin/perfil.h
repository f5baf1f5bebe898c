// The stand-in engine's profile and its start: what the program gave the
// environment (its user data folder and options) and the web view's
// profile (ICoreWebView2_13::get_Profile) with its colour scheme.
// Recorded (registro.h):
//   "opcoes idioma=<Language> argumentos=<AdditionalBrowserArguments>"
//   "pasta_dados usuario=<the process's user SID> dono=<owner SID>
//    acesso=<the DACL in SDDL>" of the folder as the engine is given it, or
//    "pasta_dados ausente" when there is no folder yet
//   "login encontrado <text>" when the folder holds a login kept by an
//    earlier run, "login guardado <text>" when the test asks for one
//   "ICoreWebView2Profile::put_PreferredColorScheme <value>"
#pragma once

#include <nlohmann/json.hpp>

#include "webview_standin/stubs.h"

namespace standin {

// In CreateCoreWebView2EnvironmentWithOptions, before the environment is
// made: what it was given, and the login the folder keeps, if any.
void registrar_inicio(PCWSTR pasta_dados, ICoreWebView2EnvironmentOptions* opcoes);

class PerfilDaWebView : public Stub<ICoreWebView2_13> {
public:
    HRESULT STDMETHODCALLTYPE get_Profile(ICoreWebView2Profile** value) override;
};

// The tests' command for the profile (controle.h), true when `comando` was it:
//   {"login": text}   the page's login, kept in the user data folder as the
//                     engine keeps cookies, for the next run to find
bool fazer_perfil(const nlohmann::json& comando);

}  // namespace standin
