#include "system/posix/util/pedido_curl.h"

#include "system/posix/util/proxy_sistema.h"

namespace quadrel {

Curl preparar_get(const std::string& url, const OpcoesPedidoCurl& opcoes, char (&erro)[CURL_ERROR_SIZE]) {
    Curl curl(libcurl::easy_init());
    if (!curl) return curl;
    CURL* h = curl.get();
    erro[0] = '\0';
    libcurl::easy_setopt(h, CURLOPT_URL, url.c_str());
    libcurl::easy_setopt(h, CURLOPT_HTTPGET, 1L);
    libcurl::easy_setopt(h, CURLOPT_NOSIGNAL, 1L);  // timeouts without SIGALRM: this is not the main thread
    libcurl::easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(opcoes.conexao.count()));
    libcurl::easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(opcoes.total.count()));
    libcurl::easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    libcurl::easy_setopt(h, CURLOPT_MAXREDIRS, opcoes.redirecionamentos);
    libcurl::easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    libcurl::easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // The desktop's proxy for this address, as the web view has it; the
    // client's own reading of the environment stays out (an empty proxy
    // text and a bypass of everything turn it off), so both never disagree.
    const std::string proxy = proxy_para(url);
    libcurl::easy_setopt(h, CURLOPT_PROXY, proxy.c_str());
    libcurl::easy_setopt(h, CURLOPT_NOPROXY, proxy.empty() ? "*" : "");
    libcurl::easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    libcurl::easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!opcoes.agente_usuario.empty()) libcurl::easy_setopt(h, CURLOPT_USERAGENT, opcoes.agente_usuario.c_str());
    libcurl::easy_setopt(h, CURLOPT_ERRORBUFFER, erro);
    return curl;
}

bool cabecalho_e(std::string_view linha, std::string_view nome) {
    if (linha.size() < nome.size()) return false;
    for (std::size_t i = 0; i < nome.size(); ++i) {
        char c = linha[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != nome[i]) return false;
    }
    return true;
}

}  // namespace quadrel
