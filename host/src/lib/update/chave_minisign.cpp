/*
 * Unwraps the configured public key from two layers of Base64, one around the whole key file and
 * one around its second line, with the same error for any malformed input.
 */
#include "update/chave_minisign.h"

#include <algorithm>
#include <string>

#include "update/base64.h"
#include "update/linhas_minisign.h"

namespace quadrel {

Result<ChaveMinisign> ler_chave_minisign(std::string_view arquivo_em_base64) {
    const Erro invalida{"Chave pública de atualização inválida."};
    auto arquivo = decodificar_base64(arquivo_em_base64);
    if (!arquivo) return invalida;
    const std::string texto(arquivo->begin(), arquivo->end());
    const auto linhas = linhas_de(texto);
    if (linhas.size() != 2 || !linhas[0].starts_with(PREFIXO_COMENTARIO_NAO_CONFIAVEL)) return invalida;

    auto bytes = decodificar_base64(linhas[1]);
    constexpr std::size_t TAMANHO = 2 + 8 + 32;
    // The size test comes first so the letters can be indexed; of the 42 bytes, the id starts at 2
    // and the key at 10.
    if (!bytes || bytes->size() != TAMANHO || (*bytes)[0] != 'E' || (*bytes)[1] != 'd') return invalida;
    ChaveMinisign chave;
    std::copy_n(bytes->begin() + 2, 8, chave.id.begin());
    std::copy_n(bytes->begin() + 10, 32, chave.chave.begin());
    return chave;
}

}  // namespace quadrel
