#include "navigation/politica_navegacao.h"

#include <algorithm>
#include <array>

#include "deeplink/tratar_link.h"
#include "util/url.h"

namespace quadrel {
namespace {

using Tipo = platform::Navigation::Kind;

// Schemes the view shows itself. Anything else would end in the engine's
// "cannot be shown" page, which replaces the application and its title bar.
bool mostravel(std::string_view esquema) {
    constexpr std::array<std::string_view, 5> esquemas{"http", "https", "about", "data", "blob"};
    return std::find(esquemas.begin(), esquemas.end(), esquema) != esquemas.end();
}

bool origem_permitida(const Configuracao& configuracao, const UrlAnalisada& alvo) {
    for (std::string_view texto : {std::string_view(configuracao.origem_servico), ORIGEM_DESENVOLVIMENTO}) {
        auto origem = analisar_url(texto);
        if (origem && mesma_origem(*origem, alvo)) return true;
    }
    return false;
}

bool esquema_de_link(const Configuracao& configuracao, std::string_view esquema) {
    const auto& esquemas = configuracao.esquemas_link;
    return std::find(esquemas.begin(), esquemas.end(), esquema) != esquemas.end();
}

}  // namespace

DestinoNavegacao decidir_navegacao(const Configuracao& configuracao, const platform::Navigation& navegacao) {
    if (navegacao.local) return navegacao.kind == Tipo::NewWindow ? DestinoNavegacao::Recusar
                                                                  : DestinoNavegacao::Mostrar;
    auto alvo = analisar_url(navegacao.url);
    if (!alvo) return DestinoNavegacao::Recusar;
    const std::string& esquema = alvo->esquema;

    // Never a second view: a page's new window is the desktop's business,
    // for the addresses a user expects a browser or mail client to take.
    if (navegacao.kind == Tipo::NewWindow)
        return esquema == "http" || esquema == "https" || esquema == "mailto" ? DestinoNavegacao::AbrirFora
                                                                              : DestinoNavegacao::Recusar;

    if (!mostravel(esquema)) {
        if (esquema_de_link(configuracao, esquema)) return DestinoNavegacao::LinkSala;
        // A local file is not the page's to open; and, as browsers do, a
        // page starts another program only at the user's word.
        if (esquema == "file" || !navegacao.user_gesture) return DestinoNavegacao::Recusar;
        return DestinoNavegacao::AbrirFora;
    }

    if (esquema != "http" && esquema != "https") return DestinoNavegacao::Mostrar;
    // What the page or the server does itself (redirects, scripted changes,
    // form posts of a single sign-on) stays in the window.
    if (navegacao.kind == Tipo::Clicked && !origem_permitida(configuracao, *alvo)) return DestinoNavegacao::AbrirFora;
    return DestinoNavegacao::Mostrar;
}

bool tratar_navegacao(const AppHandle& app, const platform::Navigation& navegacao) {
    switch (decidir_navegacao(app->configuracao(), navegacao)) {
        case DestinoNavegacao::Mostrar: return true;
        case DestinoNavegacao::AbrirFora:
            // Fire-and-forget, like every desktop request the host makes.
            (void)app->plataforma().open_outside(navegacao.url);
            return false;
        case DestinoNavegacao::LinkSala: tratar_link(app, navegacao.url); return false;
        case DestinoNavegacao::Recusar: return false;
    }
    return false;
}

}  // namespace quadrel
