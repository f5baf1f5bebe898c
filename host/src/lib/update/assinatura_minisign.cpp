/*
 * Reads a Base64-wrapped minisign signature file into its parts and checks a package against them
 * with libsodium's Ed25519. VerificacaoMinisign keeps a running digest and a byte count between
 * calls: acrescentar takes the pieces, then concluir compares key ids, length, file signature and
 * global signature, in that order. The one-shot verificar_assinatura sends its whole buffer
 * through the same class as a single piece, and verificar_pacote parses both texts before that.
 */
#include "update/assinatura_minisign.h"

#include <sodium.h>

#include <algorithm>

#include "update/base64.h"
#include "update/linhas_minisign.h"

namespace quadrel {
namespace {

// Safe to call from any thread and any number of times.
bool sodium_pronto() { return sodium_init() >= 0; }

const Erro ASSINATURA_INVALIDA{"Assinatura da atualização inválida."};
const Erro ASSINATURA_NAO_CONFERE{"A assinatura da atualização não confere."};

// N comes from the caller's array, so its size doubles as the length check; on false destino is
// left untouched.
template <std::size_t N>
bool decodificar_exato(std::string_view linha, std::array<std::uint8_t, N>& destino) {
    auto bytes = decodificar_base64(linha);
    if (!bytes || bytes->size() != N) return false;
    std::copy(bytes->begin(), bytes->end(), destino.begin());
    return true;
}

}  // namespace

Result<AssinaturaMinisign> ler_assinatura_minisign(std::string_view arquivo_em_base64) {
    auto arquivo = decodificar_base64(arquivo_em_base64);
    if (!arquivo) return ASSINATURA_INVALIDA;
    const std::string texto(arquivo->begin(), arquivo->end());
    const auto linhas = linhas_de(texto);
    // These prefix checks also keep the substr below in range, as that line is then at least as
    // long as the prefix.
    if (linhas.size() != 4 || !linhas[0].starts_with(PREFIXO_COMENTARIO_NAO_CONFIAVEL) ||
        !linhas[2].starts_with(PREFIXO_COMENTARIO_CONFIAVEL))
        return ASSINATURA_INVALIDA;

    // 74 bytes in all: two algorithm letters, the key id from offset 2 and the signature from
    // offset 10.
    std::array<std::uint8_t, 2 + 8 + 64> linha_assinatura{};
    if (!decodificar_exato(linhas[1], linha_assinatura)) return ASSINATURA_INVALIDA;
    AssinaturaMinisign a;
    if (linha_assinatura[0] != 'E') return ASSINATURA_INVALIDA;
    if (linha_assinatura[1] == 'd')
        a.algoritmo = AlgoritmoAssinatura::Legado;
    else if (linha_assinatura[1] == 'D')
        a.algoritmo = AlgoritmoAssinatura::ComPreHash;
    else
        return ASSINATURA_INVALIDA;
    std::copy_n(linha_assinatura.begin() + 2, 8, a.id.begin());
    std::copy_n(linha_assinatura.begin() + 10, 64, a.assinatura.begin());
    // Kept byte for byte after the prefix, because the global signature covers exactly this text;
    // trimming it would make that check fail.
    a.comentario_confiavel = std::string(linhas[2].substr(PREFIXO_COMENTARIO_CONFIAVEL.size()));
    if (!decodificar_exato(linhas[3], a.assinatura_global)) return ASSINATURA_INVALIDA;
    return a;
}

VerificacaoMinisign::VerificacaoMinisign(const ChaveMinisign& chave, AssinaturaMinisign assinatura)
    : sodium_pronto_(sodium_pronto()), chave_(chave), assinatura_(std::move(assinatura)) {
    static_assert(crypto_generichash_BYTES_MAX == 64);
    // A constructor has no Status to return, so a failed start of libsodium is remembered and
    // reported by concluir. The digest is unkeyed and 64 bytes long, the 512 bits the prehashed
    // form signs.
    if (sodium_pronto_) crypto_generichash_init(&resumo_, nullptr, 0, crypto_generichash_BYTES_MAX);
}

// The count grows for both forms, since concluir compares it either way; only the prehashed form
// needs the digest.
void VerificacaoMinisign::acrescentar(std::span<const std::uint8_t> pedaco) {
    recebidos_ += pedaco.size();
    if (sodium_pronto_ && assinatura_.algoritmo == AlgoritmoAssinatura::ComPreHash)
        crypto_generichash_update(&resumo_, pedaco.data(), pedaco.size());
}

Status VerificacaoMinisign::concluir(std::span<const std::uint8_t> arquivo) {
    if (!sodium_pronto_) return Erro{"Não foi possível verificar a assinatura da atualização."};
    if (assinatura_.id != chave_.id) return Erro{"A atualização foi assinada com outra chave."};
    // In the prehashed form only the size of arquivo is used and the digest speaks for the pieces:
    // after pieces of 4096 and 100 bytes, arquivo must hold 4196.
    if (arquivo.size() != recebidos_) return ASSINATURA_NAO_CONFERE;

    int resultado;
    if (assinatura_.algoritmo == AlgoritmoAssinatura::ComPreHash) {
        std::array<std::uint8_t, crypto_generichash_BYTES_MAX> resumo{};
        // Finishes the state, which is why concluir can run only once per object.
        crypto_generichash_final(&resumo_, resumo.data(), resumo.size());
        resultado = crypto_sign_verify_detached(assinatura_.assinatura.data(), resumo.data(), resumo.size(),
                                                chave_.chave.data());
    } else {
        resultado = crypto_sign_verify_detached(assinatura_.assinatura.data(), arquivo.data(), arquivo.size(),
                                                chave_.chave.data());
    }
    if (resultado != 0) return ASSINATURA_NAO_CONFERE;

    // The signed message is the 64 raw signature bytes and then the comment, so a 24-byte comment
    // makes 88 bytes. Building from iterators keeps any zero bytes in the signature.
    std::string global(assinatura_.assinatura.begin(), assinatura_.assinatura.end());
    global += assinatura_.comentario_confiavel;
    if (crypto_sign_verify_detached(assinatura_.assinatura_global.data(),
                                    reinterpret_cast<const unsigned char*>(global.data()), global.size(),
                                    chave_.chave.data()) != 0)
        return ASSINATURA_NAO_CONFERE;
    return {};
}

Status verificar_assinatura(const ChaveMinisign& chave, const AssinaturaMinisign& assinatura,
                            std::span<const std::uint8_t> dados) {
    VerificacaoMinisign verificacao(chave, assinatura);
    verificacao.acrescentar(dados);
    return verificacao.concluir(dados);
}

Status verificar_pacote(std::string_view chave_em_base64, std::string_view assinatura_em_base64,
                        std::span<const std::uint8_t> dados) {
    auto chave = ler_chave_minisign(chave_em_base64);
    if (!chave) return Erro{chave.mensagem()};
    auto assinatura = ler_assinatura_minisign(assinatura_em_base64);
    if (!assinatura) return Erro{assinatura.mensagem()};
    return verificar_assinatura(chave.valor(), assinatura.valor(), dados);
}

}  // namespace quadrel
