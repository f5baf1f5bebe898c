// What the main window does with the answer its document got: a server's
// error, a page of somebody else's in place of the application (a captive
// portal, a proxy's login) or a file where the application was expected
// never stays in the window; the boot page's card takes its place, and its
// retry, or the user's reload, brings the application back.
#pragma once

#include <string>

#include "app/aplicacao.h"
#include "platform/platform.h"

namespace quadrel {

enum class DestinoResposta {
    Mostrar,     // the engine goes on: the page, or the download the user started
    CartaoHttp,  // the boot page's card with "HTTP" and the status digits
    Sondar,      // the boot page, and the probe tells what stands in the way
};

// Statuses the service answers with pages of its own, with the application's
// title bar and its way on: a room that is not there (404) or not any more
// (410), a sign-in (401) and a refusal (403). Every other 4xx and every 5xx
// comes from what stands between (a gateway, a proxy, a load balancer) or
// from a server in trouble, and its page is a bare text with no way back.
bool pagina_da_aplicacao(int status);

DestinoResposta decidir_resposta_documento(const Configuracao& configuracao, const platform::DocumentAnswer& resposta);

// Main thread only; true when the engine may go on with the answer.
bool aceitar_resposta_documento(const AppHandle& app, const platform::DocumentAnswer& resposta);
// Once the load of an answer refused above has ended: the boot page, with
// the card or the probe. Main thread only.
void voltar_da_resposta(const AppHandle& app, const platform::DocumentAnswer& resposta);

// F5 and Ctrl+R, and the tray's "Abrir o Quadrel" and a second launch once
// the window shows no page of the application: the application comes back
// by the same road. An application page is reloaded; the boot page's card
// gets its retry; anything else falls back to the boot page, and the probe
// decides. A boot page still at its loading line is left to the run in
// progress. Main thread only.
void recarregar_aplicacao(const AppHandle& app);
void recuperar_se_fora_da_aplicacao(const AppHandle& app);

}  // namespace quadrel
