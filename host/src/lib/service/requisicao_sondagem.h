// The probe's one HTTP request, on the system's HTTP client (libcurl on
// Linux, WinHTTP on Windows). Blocks the calling thread until
// the final response head has arrived or the request has failed.
#pragma once

#include <chrono>
#include <string>

#include "service/classificacao_sondagem.h"

namespace quadrel {

struct LimitesRequisicao {
    std::chrono::milliseconds total;    // to the end of the response head
    std::chrono::milliseconds conexao;  // to an established connection
    long redirecionamentos;             // followed before giving up
};

// GET of url whose only header of our own is the User-Agent (none when
// agente_usuario is empty), TLS verified, redirects followed over http and
// https only, through the proxy the desktop names for the address (the web
// view's): on Linux GLib's resolver, on Windows the system's proxy settings,
// automatic configuration included, with its certificate store. The
// response body is never read; the address it came from is kept.
RespostaSondagem requisitar_sondagem(const std::string& url, const LimitesRequisicao& limites,
                                     const std::string& agente_usuario = {});

}  // namespace quadrel
