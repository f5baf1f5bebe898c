#include "update/transferencia_http.h"

#include <algorithm>
#include <new>

#include "system/win32/util/pedido_winhttp.h"

namespace quadrel {
namespace {

constexpr long MAXIMO_REDIRECIONAMENTOS = 10;
constexpr std::size_t TAMANHO_DO_PEDACO = 512 * 1024;

using Relogio = std::chrono::steady_clock;

// A transfer slower than the minimum over a whole window is given up, as
// libcurl's low-speed limit does on Linux.
class Velocidade {
public:
    explicit Velocidade(const LimitesTransferencia& limites) : limites_(limites) {}
    // False once a whole window went by below the minimum.
    bool recebeu(std::size_t bytes) {
        if (limites_.bytes_por_segundo_minimo <= 0) return true;
        bytes_ += bytes;
        const auto agora = Relogio::now();
        const auto decorrido = agora - inicio_;
        if (decorrido < limites_.tempo_abaixo_do_minimo) return true;
        const double segundos = std::chrono::duration<double>(decorrido).count();
        if (static_cast<double>(bytes_) / segundos < static_cast<double>(limites_.bytes_por_segundo_minimo))
            return false;
        inicio_ = agora;
        bytes_ = 0;
        return true;
    }

private:
    const LimitesTransferencia& limites_;
    Relogio::time_point inicio_ = Relogio::now();
    std::uint64_t bytes_ = 0;
};

Erro falha(const winhttp::Pedido& pedido) {
    const DWORD codigo = pedido.tempo_esgotado() ? ERROR_WINHTTP_TIMEOUT : pedido.erro();
    return Erro{"Falha ao falar com o servidor de atualizações: " + winhttp::texto_do_erro(codigo)};
}

}  // namespace

Result<std::vector<std::uint8_t>> baixar(const std::string& url, const LimitesTransferencia& limites,
                                         const AoReceberPedaco& ao_receber, const std::string& agente_usuario,
                                         const AoGuardarPedaco& ao_guardar) {
    winhttp::Pedido pedido;
    // A stalled transfer is caught by the wait for its next bytes, as long as
    // the window of the speed limit.
    const auto espera = std::chrono::duration_cast<std::chrono::milliseconds>(limites.tempo_abaixo_do_minimo);
    if (!pedido.enviar(url, {.conexao = limites.conexao,
                             .total = limites.total,
                             .espera_recepcao = limites.bytes_por_segundo_minimo > 0 ? espera : limites.total,
                             .redirecionamentos = MAXIMO_REDIRECIONAMENTOS,
                             .agente_usuario = agente_usuario}))
        return falha(pedido);

    // An error page is not a package: it must not count as progress either.
    const long status = pedido.status();
    if (status < 200 || status > 299)
        return Erro{"O servidor de atualizações respondeu com o status " + std::to_string(status) + "."};
    const auto declarado = pedido.tamanho_declarado();
    const Erro grande_demais{"A resposta do servidor de atualizações é grande demais."};
    if (declarado && *declarado > limites.tamanho_maximo) return grande_demais;

    // Reserved once, so the body is never copied into a buffer twice its
    // size as it grows: for the declared length, or else for the most that
    // will be taken. Only the pages the bytes reach take memory.
    std::vector<std::uint8_t> corpo;
    try {
        corpo.reserve(static_cast<std::size_t>(declarado ? *declarado : limites.tamanho_maximo));
    } catch (const std::bad_alloc&) {
        return Erro{"Não há memória para baixar a atualização."};
    }
    std::vector<std::uint8_t> pedaco(TAMANHO_DO_PEDACO);
    Velocidade velocidade(limites);
    for (;;) {
        // What has arrived, once something has: a read of a whole buffer may
        // wait for the buffer to fill, and the page would see one piece
        // where the network brought several.
        DWORD disponiveis = 0;
        if (!::WinHttpQueryDataAvailable(pedido.requisicao(), &disponiveis)) {
            pedido.falhou(::GetLastError());
            return falha(pedido);
        }
        if (disponiveis == 0) break;
        DWORD lidos = 0;
        const DWORD a_ler = std::min<DWORD>(disponiveis, static_cast<DWORD>(pedaco.size()));
        if (!::WinHttpReadData(pedido.requisicao(), pedaco.data(), a_ler, &lidos)) {
            pedido.falhou(::GetLastError());
            return falha(pedido);
        }
        if (lidos == 0) break;
        if (lidos > limites.tamanho_maximo - corpo.size()) return grande_demais;
        const std::size_t antes = corpo.size();
        corpo.insert(corpo.end(), pedaco.begin(), pedaco.begin() + lidos);
        if (ao_guardar) ao_guardar(std::span<const std::uint8_t>(corpo.data() + antes, lidos));
        if (ao_receber) ao_receber(lidos, declarado);
        if (!velocidade.recebeu(lidos)) {
            pedido.falhou(ERROR_WINHTTP_TIMEOUT);
            return falha(pedido);
        }
    }
    return corpo;
}

}  // namespace quadrel
