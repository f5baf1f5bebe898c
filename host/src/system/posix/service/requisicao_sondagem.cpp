#include "service/requisicao_sondagem.h"

#include <charconv>
#include <string_view>

#include "system/posix/service/resposta_curl.h"
#include "system/posix/util/pedido_curl.h"

namespace quadrel {
namespace {

bool espaco(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// "HTTP/1.1 503 Service Unavailable" and "HTTP/2 200 " alike.
long ler_status(std::string_view linha) {
    std::size_t inicio = linha.find(' ');
    if (inicio == std::string_view::npos) return 0;
    while (inicio < linha.size() && linha[inicio] == ' ') ++inicio;
    long status = 0;
    std::from_chars(linha.data() + inicio, linha.data() + linha.size(), status);
    return status;
}

// Follows the heads as they arrive, to stop the transfer at the end of the
// final one: the body is not wanted, and a body that is slow, huge or endless
// must not hold the request.
struct Cabecalhos {
    long status = 0;            // of the head being read
    bool com_location = false;  // that head names somewhere to go
    bool final_completo = false;
    long status_final = 0;
    bool corpo_iniciado = false;
};

std::size_t ao_receber_cabecalho(char* dados, std::size_t tamanho, std::size_t quantidade, void* contexto) {
    auto& c = *static_cast<Cabecalhos*>(contexto);
    const std::size_t total = tamanho * quantidade;
    std::string_view linha(dados, total);
    if (linha.starts_with("HTTP/")) {
        c.status = ler_status(linha);
        c.com_location = false;
    } else if (cabecalho_e(linha, "location:")) {
        // The same test the client makes before following: a 3xx with a
        // non-empty Location is followed, so its head is not the last one.
        std::string_view valor = linha.substr(9);
        while (!valor.empty() && espaco(valor.front())) valor.remove_prefix(1);
        c.com_location = !valor.empty();
    } else if (linha == "\r\n" || linha == "\n") {
        if (c.status >= 100 && c.status < 200) return total;  // an interim head; the real one follows
        if (c.status >= 300 && c.status < 400 && c.com_location) return total;
        c.final_completo = true;
        c.status_final = c.status;
        return 0;  // ends the transfer with CURLE_WRITE_ERROR, read as a response below
    }
    return total;
}

// Reached only when a head the client was expected to follow was not
// followed after all: its body starts here, and the head before it counts.
std::size_t ao_receber_corpo(char*, std::size_t, std::size_t, void* contexto) {
    static_cast<Cabecalhos*>(contexto)->corpo_iniciado = true;
    return 0;  // stops the transfer unless the chunk is empty
}

}  // namespace

RespostaSondagem requisitar_sondagem(const std::string& url, const LimitesRequisicao& limites,
                                    const std::string& agente_usuario) {
    char erro[CURL_ERROR_SIZE] = {};
    Curl curl = preparar_get(url,
                             {.conexao = limites.conexao,
                              .total = limites.total,
                              .redirecionamentos = limites.redirecionamentos,
                              .agente_usuario = agente_usuario},
                             erro);
    if (!curl) return resposta_de_curl(CURLE_FAILED_INIT, 0, libcurl::easy_strerror(CURLE_FAILED_INIT));

    Cabecalhos cabecalhos;
    CURL* h = curl.get();
    libcurl::easy_setopt(h, CURLOPT_HEADERFUNCTION, ao_receber_cabecalho);
    libcurl::easy_setopt(h, CURLOPT_HEADERDATA, &cabecalhos);
    libcurl::easy_setopt(h, CURLOPT_WRITEFUNCTION, ao_receber_corpo);
    libcurl::easy_setopt(h, CURLOPT_WRITEDATA, &cabecalhos);

    CURLcode codigo = libcurl::easy_perform(h);

    auto com_url_final = [h](RespostaSondagem resposta) {
        char* final = nullptr;
        if (libcurl::easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &final) == CURLE_OK && final) resposta.url_final = final;
        return resposta;
    };
    if (cabecalhos.final_completo) return com_url_final(resposta_de_curl(CURLE_OK, cabecalhos.status_final, ""));
    if (codigo == CURLE_OK || (codigo == CURLE_WRITE_ERROR && cabecalhos.corpo_iniciado)) {
        long status = 0;
        libcurl::easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
        return com_url_final(resposta_de_curl(CURLE_OK, status, ""));
    }
    return resposta_de_curl(codigo, 0, erro[0] != '\0' ? std::string(erro) : std::string(libcurl::easy_strerror(codigo)));
}

}  // namespace quadrel
