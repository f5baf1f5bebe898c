// What every GET the host makes with libcurl has in common: the proxy the
// desktop names for the address (system/posix/util/proxy_sistema.h), http
// and https only (redirects included), TLS peers verified, timeouts without
// signals, and the program named in the User-Agent. The callers differ in their limits and in
// what they read of the answer.
#pragma once

#include "system/posix/util/libcurl.h"

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

namespace quadrel {

struct OpcoesPedidoCurl {
    std::chrono::milliseconds conexao{10'000};
    // The whole request; 0: none.
    std::chrono::milliseconds total{0};
    long redirecionamentos = 10;
    // Empty: no User-Agent header at all.
    std::string agente_usuario;
};

struct LiberaCurl {
    void operator()(CURL* curl) const { libcurl::easy_cleanup(curl); }
};
using Curl = std::unique_ptr<CURL, LiberaCurl>;

// A handle set up for a GET of url; null when libcurl cannot make one. erro
// receives libcurl's own text of a failure and must outlive the request.
Curl preparar_get(const std::string& url, const OpcoesPedidoCurl& opcoes, char (&erro)[CURL_ERROR_SIZE]);

// Header names compare without case.
bool cabecalho_e(std::string_view linha, std::string_view nome_com_dois_pontos);

}  // namespace quadrel
