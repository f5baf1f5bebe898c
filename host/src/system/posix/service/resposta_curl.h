// How the probe reads the end of a libcurl request (the Linux HTTP client).
#pragma once

#include <curl/curl.h>

#include <string>

#include "service/classificacao_sondagem.h"

namespace quadrel {

// codigo is CURLE_OK exactly when a final response head arrived; status is
// then its code. descricao is libcurl's own text of a failure.
RespostaSondagem resposta_de_curl(CURLcode codigo, long status, std::string descricao);

}  // namespace quadrel
