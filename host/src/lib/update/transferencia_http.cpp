/*
 * Fetches one body into memory through libcurl. The header callback records the status and
 * declared length of the answer being read, and the body callback uses them to refuse, size and
 * report each piece; both share one Transferencia that lives on baixar's stack during the blocking
 * call. The body callback can only abort the transfer, so it leaves a flag that baixar reads
 * afterwards to choose the error.
 */
#include "update/transferencia_http.h"

#include <charconv>
#include <string_view>

#include "util/pedido_curl.h"

namespace quadrel {
namespace {

constexpr long MAXIMO_REDIRECIONAMENTOS = 10;

std::string_view aparado(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// The whole text must be digits: "1024" gives 1024, while "12a", an empty field or a value past 64
// bits gives nullopt.
std::optional<std::uint64_t> decimal(std::string_view s) {
    if (s.empty() || s.front() < '0' || s.front() > '9') return std::nullopt;
    std::uint64_t valor = 0;
    auto [fim, erro] = std::from_chars(s.data(), s.data() + s.size(), valor);
    if (erro != std::errc{} || fim != s.data() + s.size()) return std::nullopt;
    return valor;
}

// Reads the number after the first space, so "HTTP/1.1 404 Not Found" gives 404. Without a number
// the result is 0, which the body callback refuses as outside 2xx.
long status_da_linha(std::string_view linha) {
    std::size_t espaco = linha.find(' ');
    if (espaco == std::string_view::npos) return 0;
    long status = 0;
    std::string_view resto = aparado(linha.substr(espaco + 1));
    std::from_chars(resto.data(), resto.data() + resto.size(), status);
    return status;
}

struct Transferencia {
    const LimitesTransferencia& limites;
    const AoReceberPedaco& ao_receber;
    // Of the answer being read: a redirect or an interim answer has its own.
    long status = 0;
    std::optional<std::uint64_t> declarado{};
    std::vector<std::uint8_t> corpo{};
    bool grande_demais = false;
    bool status_recusado = false;
};

std::size_t ao_receber_cabecalho(char* dados, std::size_t tamanho, std::size_t quantidade, void* contexto) {
    auto& t = *static_cast<Transferencia*>(contexto);
    const std::size_t total = tamanho * quantidade;
    std::string_view linha(dados, total);
    if (linha.starts_with("HTTP/")) {
        t.status = status_da_linha(linha);
        // A length left over from a redirect must not pass for that of the next answer, which may
        // declare none.
        t.declarado.reset();
    } else if (cabecalho_e(linha, "content-length:")) {
        t.declarado = decimal(aparado(linha.substr(15)));
    }
    return total;
}

std::size_t ao_receber_corpo(char* dados, std::size_t tamanho, std::size_t quantidade, void* contexto) {
    auto& t = *static_cast<Transferencia*>(contexto);
    const std::size_t n = tamanho * quantidade;
    // An error page is not a package: it must not count as progress either.
    if (t.status < 200 || t.status > 299) {
        t.status_recusado = true;
        return CURL_WRITEFUNC_ERROR;
    }
    // Subtracting avoids an overflowing sum, and corpo never grows past the cap, so the difference
    // cannot wrap. With a cap of 100 and 90 bytes kept, a piece of 10 fits and one of 11 aborts.
    if (n > t.limites.tamanho_maximo - t.corpo.size()) {
        t.grande_demais = true;
        return CURL_WRITEFUNC_ERROR;
    }
    // Reserves once, at the first piece, and only for a length within the cap, so a declared size
    // cannot force a larger allocation than that.
    if (t.corpo.empty() && t.declarado && *t.declarado <= t.limites.tamanho_maximo)
        t.corpo.reserve(static_cast<std::size_t>(*t.declarado));
    t.corpo.insert(t.corpo.end(), dados, dados + n);
    if (t.ao_receber) t.ao_receber(n, t.declarado);
    return n;
}

}  // namespace

Result<std::vector<std::uint8_t>> baixar(const std::string& url, const LimitesTransferencia& limites,
                                         const AoReceberPedaco& ao_receber, const std::string& agente_usuario) {
    char erro[CURL_ERROR_SIZE] = {};
    Curl curl = preparar_get(url,
                             {.conexao = limites.conexao,
                              .total = limites.total,
                              .redirecionamentos = MAXIMO_REDIRECIONAMENTOS,
                              .agente_usuario = agente_usuario},
                             erro);
    if (!curl) return Erro{"Não foi possível preparar o download da atualização."};
    CURL* h = curl.get();

    Transferencia t{.limites = limites, .ao_receber = ao_receber};
    if (limites.bytes_por_segundo_minimo > 0) {
        libcurl::easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, limites.bytes_por_segundo_minimo);
        libcurl::easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limites.tempo_abaixo_do_minimo.count()));
    }
    // Refuses a declared size over the cap before any of the body arrives;
    // the write callback holds the cap when no size is declared.
    libcurl::easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limites.tamanho_maximo));
    libcurl::easy_setopt(h, CURLOPT_HEADERFUNCTION, ao_receber_cabecalho);
    libcurl::easy_setopt(h, CURLOPT_HEADERDATA, &t);
    libcurl::easy_setopt(h, CURLOPT_WRITEFUNCTION, ao_receber_corpo);
    libcurl::easy_setopt(h, CURLOPT_WRITEDATA, &t);

    const CURLcode codigo = libcurl::easy_perform(h);
    long status = 0;
    libcurl::easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    // The flags are tested before the general curl error: an abort by the body callback surfaces
    // as a mere write error, which would hide the cause.
    if (t.grande_demais || codigo == CURLE_FILESIZE_EXCEEDED)
        return Erro{"A resposta do servidor de atualizações é grande demais."};
    // The second test catches answers without a body, such as an empty 404, for which the body
    // callback never runs.
    if (t.status_recusado || (codigo == CURLE_OK && (status < 200 || status > 299)))
        return Erro{"O servidor de atualizações respondeu com o status " + std::to_string(status) + "."};
    if (codigo != CURLE_OK)
        return Erro{"Falha ao falar com o servidor de atualizações: " +
                    std::string(erro[0] ? erro : libcurl::easy_strerror(codigo))};
    // corpo is a member, so without the explicit move the whole package would be copied.
    return std::move(t.corpo);
}

}  // namespace quadrel
