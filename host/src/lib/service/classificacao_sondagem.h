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

    bool operator==(const RespostaSondagem&) const = default;
};

struct DesfechoSondagem {
    bool sucesso = false;
    std::string tipo;     // "HTTP", "TIMEOUT" or "OFFLINE"; empty on success
    std::string detalhe;  // the status digits for "HTTP", otherwise empty

    bool operator==(const DesfechoSondagem&) const = default;
};

DesfechoSondagem classificar_sondagem(const RespostaSondagem& resposta);

}  // namespace quadrel
