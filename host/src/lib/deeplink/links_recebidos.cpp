#include "deeplink/links_recebidos.h"

#include "deeplink/reconhecer_link.h"
#include "deeplink/tratar_link.h"

#include <string>

namespace quadrel {

void registrar_links(const AppHandle& app) {
    // Renewed at every start, so a moved executable keeps receiving links.
    // A failure does not stop the start, but it is said: links would
    // otherwise silently start nothing (a read-only home, for one).
    // Held weakly: the answer waits in the main loop, which the application
    // (owner of that loop's platform) must not be kept alive by.
    app->plataforma().register_url_schemes(app->configuracao().esquemas_link,
                                           [fraco = std::weak_ptr<Aplicacao>(app)](Status registrado) {
                                               auto app = fraco.lock();
                                               if (!registrado && app)
                                                   app->escrever_erro(std::string("registro de links indisponível: ") +
                                                                      registrado.mensagem());
                                           });
}

void tratar_argumentos_entregues(const AppHandle& app, const std::vector<std::string>& argumentos) {
    if (auto link = reconhecer_link(argumentos, app->configuracao().esquemas_link)) tratar_link(app, *link);
}

}  // namespace quadrel
