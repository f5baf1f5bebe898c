/*
 * Turns the end of a probe request into success or the card's texts; the overload with an origin
 * checks that first, then leaves the rest to the other.
 */
#include "service/classificacao_sondagem.h"

#include "util/url.h"

namespace quadrel {

DesfechoSondagem classificar_sondagem(const RespostaSondagem& resposta) {
    using Fim = RespostaSondagem::Fim;
    if (resposta.fim == Fim::Resposta && resposta.status > 0) {
        // Only 200 is success: a 204 gives "HTTP" and "204".
        if (resposta.status == 200) return {true, "", ""};
        return {false, "HTTP", std::to_string(resposta.status)};
    }
    if (resposta.fim == Fim::TempoEsgotado) return {false, "TIMEOUT", ""};
    return {false, "OFFLINE", ""};
}

DesfechoSondagem classificar_sondagem(const RespostaSondagem& resposta, std::string_view origem_servico) {
    // Without a final address the origin check is skipped.
    if (resposta.fim == RespostaSondagem::Fim::Resposta && !resposta.url_final.empty()) {
        auto origem = analisar_url(origem_servico);
        auto final = analisar_url(resposta.url_final);
        if (!origem || !final || !mesma_origem(*origem, *final)) return {false, "OFFLINE", ""};
    }
    return classificar_sondagem(resposta);
}

}  // namespace quadrel
