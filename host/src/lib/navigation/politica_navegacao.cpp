#include "navigation/politica_navegacao.h"

#include <algorithm>
#include <array>

#include "deeplink/tratar_link.h"
#include "navigation/endereco_fora.h"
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

bool origem_da_aplicacao(const Configuracao& configuracao, const UrlAnalisada& alvo) {
    for (const std::string& texto : configuracao.origens_aplicacao()) {
        auto origem = analisar_url(texto);
        if (origem && mesma_origem(*origem, alvo)) return true;
    }
    return false;
}

bool esquema_de_link(const Configuracao& configuracao, std::string_view esquema) {
    const auto& esquemas = configuracao.esquemas_link;
    return std::find(esquemas.begin(), esquemas.end(), esquema) != esquemas.end();
}

// The application's own top-level document acted on the user's click: the
// one thing that may send an address out of the window. A frame (another
// site's embed), a script on its own, or a page of another origin that the
// window came to show never does.
bool clique_da_aplicacao(const Configuracao& configuracao, const platform::Navigation& navegacao) {
    if (!navegacao.user_gesture || !navegacao.main_frame) return false;
    if (navegacao.page_local) return true;
    auto pagina = analisar_url(navegacao.page_url);
    return pagina && origem_da_aplicacao(configuracao, *pagina);
}

DestinoNavegacao para_fora(const Configuracao& configuracao, const platform::Navigation& navegacao) {
    return clique_da_aplicacao(configuracao, navegacao) && endereco_para_fora(navegacao.url)
               ? DestinoNavegacao::AbrirFora
               : DestinoNavegacao::Recusar;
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
    if (navegacao.kind == Tipo::NewWindow) return para_fora(configuracao, navegacao);

    if (!mostravel(esquema)) {
        if (esquema_de_link(configuracao, esquema))
            return clique_da_aplicacao(configuracao, navegacao) ? DestinoNavegacao::LinkSala
                                                                : DestinoNavegacao::Recusar;
        // mailto alone; a local file, a share, a shell, another program's
        // scheme are not the page's to open.
        return esquema == "mailto" ? para_fora(configuracao, navegacao) : DestinoNavegacao::Recusar;
    }

    if (esquema != "http" && esquema != "https") return DestinoNavegacao::Mostrar;
    // What the page or the server does itself (redirects, scripted changes,
    // form posts of a single sign-on) stays in the window; so does what a
    // frame does within itself.
    if (navegacao.kind == Tipo::Clicked && navegacao.main_frame && !origem_da_aplicacao(configuracao, *alvo))
        return para_fora(configuracao, navegacao);
    return DestinoNavegacao::Mostrar;
}

bool tratar_navegacao(const AppHandle& app, const platform::Navigation& navegacao) {
    switch (decidir_navegacao(app->configuracao(), navegacao)) {
        case DestinoNavegacao::Mostrar: return true;
        case DestinoNavegacao::AbrirFora:
            // Fire-and-forget, like every desktop request the host makes: the
            // page stays where it is, and no call of its own waits for this.
            if (auto endereco = endereco_para_fora(navegacao.url)) (void)app->plataforma().open_outside(*endereco);
            return false;
        case DestinoNavegacao::LinkSala: tratar_link(app, navegacao.url); return false;
        case DestinoNavegacao::Recusar: return false;
    }
    return false;
}

}  // namespace quadrel
