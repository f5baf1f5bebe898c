#include "deeplink/links_recebidos.h"

#include "deeplink/reconhecer_link.h"
#include "deeplink/tratar_link.h"

#include <string>

namespace quadrel {

void preparar_links(const AppHandle& app) {
    // Renewed at every start, so a moved executable keeps receiving links.
    // A failure does not stop the start, but it is said: links would
    // otherwise silently start nothing (a read-only home, for one).
    if (auto s = app->plataforma().register_url_schemes(app->configuracao().esquemas_link); !s)
        app->escrever_erro(std::string("registro de links indisponível: ") + s.mensagem());
    tratar_argumentos_entregues(app, app->argumentos());
}

void tratar_argumentos_entregues(const AppHandle& app, const std::vector<std::string>& argumentos) {
    if (auto link = reconhecer_link(argumentos, app->configuracao().esquemas_link)) tratar_link(app, *link);
}

}  // namespace quadrel
