#include "system/posix/service/resposta_curl.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace quadrel {
namespace {

bool descreve_tempo_esgotado(std::string_view descricao) {
    std::string minusculas(descricao);
    std::transform(minusculas.begin(), minusculas.end(), minusculas.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return minusculas.find("timed out") != std::string::npos;
}

}  // namespace

RespostaSondagem resposta_de_curl(CURLcode codigo, long status, std::string descricao) {
    using Fim = RespostaSondagem::Fim;
    if (codigo == CURLE_OK) return {Fim::Resposta, status, std::move(descricao), {}};
    // An expired limit is told by the code: the client's text does not always
    // say "timed out" (a connect limit reads "Timeout was reached"). The text
    // test still applies, for a system timeout reported under another code.
    const bool tempo = codigo == CURLE_OPERATION_TIMEDOUT || descreve_tempo_esgotado(descricao);
    return {tempo ? Fim::TempoEsgotado : Fim::Falha, 0, std::move(descricao), {}};
}

}  // namespace quadrel
