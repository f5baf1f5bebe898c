#include "service/requisicao_sondagem.h"

#include "system/win32/util/pedido_winhttp.h"

namespace quadrel {

// WinHTTP follows redirects and passes over interim answers itself, so the
// head it hands over is the final one; the body is never read.
RespostaSondagem requisitar_sondagem(const std::string& url, const LimitesRequisicao& limites,
                                     const std::string& agente_usuario) {
    using Fim = RespostaSondagem::Fim;
    winhttp::Pedido pedido;
    const bool respondeu = pedido.enviar(url, {.conexao = limites.conexao,
                                               .total = limites.total,
                                               .espera_recepcao = limites.total,
                                               .redirecionamentos = limites.redirecionamentos,
                                               .agente_usuario = agente_usuario});
    // A request the watch closed fails with whatever the closed handle gave.
    if (!respondeu && pedido.tempo_esgotado())
        return {Fim::TempoEsgotado, 0, winhttp::texto_do_erro(ERROR_WINHTTP_TIMEOUT), {}};
    if (!respondeu) return {Fim::Falha, 0, winhttp::texto_do_erro(pedido.erro()), {}};
    // A status line whose code is not three digits is no answer, as libcurl
    // reads it too; some WinHTTP versions hand over whatever number it began with.
    const long status = pedido.status();
    if (status < 100 || status > 999)
        return {Fim::Falha, 0, winhttp::texto_do_erro(ERROR_WINHTTP_INVALID_SERVER_RESPONSE), {}};
    return {Fim::Resposta, status, "", pedido.url_final()};
}

}  // namespace quadrel
