#include "service/classificacao_sondagem.h"

#include <algorithm>
#include <cctype>

namespace quadrel {
namespace {

bool descreve_tempo_esgotado(std::string_view descricao) {
    std::string minusculas(descricao);
    std::transform(minusculas.begin(), minusculas.end(), minusculas.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return minusculas.find("timed out") != std::string::npos;
}

}  // namespace

DesfechoSondagem classificar_sondagem(const RespostaSondagem& resposta) {
    if (resposta.codigo == CURLE_OK && resposta.status > 0) {
        if (resposta.status == 200) return {true, "", ""};
        return {false, "HTTP", std::to_string(resposta.status)};
    }
    // An expired limit is told by the code: the client's text does not always
    // say "timed out" (a connect limit reads "Timeout was reached"). The text
    // test still applies, for a system timeout reported under another code.
    if (resposta.codigo == CURLE_OPERATION_TIMEDOUT || descreve_tempo_esgotado(resposta.descricao))
        return {false, "TIMEOUT", ""};
    return {false, "OFFLINE", ""};
}

}  // namespace quadrel
