// How the probe reads the end of its request: success, or the two texts the
// boot page's mostrarErro receives.
#pragma once

#include <curl/curl.h>

#include <string>
#include <string_view>

namespace quadrel {

// What the request ended with. codigo is CURLE_OK exactly when a final
// response head arrived; status is then its code.
struct RespostaSondagem {
    CURLcode codigo = CURLE_OK;
    long status = 0;
    std::string descricao;  // the client's own description of a failure
};

struct DesfechoSondagem {
    bool sucesso = false;
    std::string tipo;     // "HTTP", "TIMEOUT" or "OFFLINE"; empty on success
    std::string detalhe;  // the status digits for "HTTP", otherwise empty

    bool operator==(const DesfechoSondagem&) const = default;
};

DesfechoSondagem classificar_sondagem(const RespostaSondagem& resposta);

}  // namespace quadrel
