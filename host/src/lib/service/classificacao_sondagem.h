// How the probe reads the end of its request: success, or the two texts the
// boot page's mostrarErro receives.
#pragma once

#include <string>
#include <string_view>

namespace quadrel {

// What the request ended with, whichever HTTP client made it.
struct RespostaSondagem {
    enum class Fim {
        Resposta,       // a final response head arrived; status is its code
        TempoEsgotado,  // a time limit expired first
        Falha,          // anything else: no connection, TLS refused, too many redirects, ...
    };
    Fim fim = Fim::Resposta;
    long status = 0;
    std::string descricao;  // the client's own description of a failure
    // The address whose answer came last, once redirects were followed;
    // empty when the client does not say.
    std::string url_final;

    bool operator==(const RespostaSondagem&) const = default;
};

struct DesfechoSondagem {
    bool sucesso = false;
    std::string tipo;     // "HTTP", "TIMEOUT" or "OFFLINE"; empty on success
    std::string detalhe;  // the status digits for "HTTP", otherwise empty

    bool operator==(const DesfechoSondagem&) const = default;
};

DesfechoSondagem classificar_sondagem(const RespostaSondagem& resposta);

// The same, and only an answer from the service's own origin counts as
// the service's: one that redirects to another origin (a captive portal, a
// proxy's sign-in) never reached the service, and reads "OFFLINE", as the
// card's text for that case says: the connection does not reach it.
DesfechoSondagem classificar_sondagem(const RespostaSondagem& resposta, std::string_view origem_servico);

}  // namespace quadrel
