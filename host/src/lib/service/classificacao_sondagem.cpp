#include "service/classificacao_sondagem.h"

namespace quadrel {

DesfechoSondagem classificar_sondagem(const RespostaSondagem& resposta) {
    using Fim = RespostaSondagem::Fim;
    if (resposta.fim == Fim::Resposta && resposta.status > 0) {
        if (resposta.status == 200) return {true, "", ""};
        return {false, "HTTP", std::to_string(resposta.status)};
    }
    if (resposta.fim == Fim::TempoEsgotado) return {false, "TIMEOUT", ""};
    return {false, "OFFLINE", ""};
}

}  // namespace quadrel
