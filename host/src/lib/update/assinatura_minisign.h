// minisign signatures of update packages: reading the signature file and
// checking it against the configured key.
#pragma once

#include <sodium.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/result.h"
#include "update/chave_minisign.h"

namespace quadrel {

enum class AlgoritmoAssinatura {
    Legado,       // "Ed": Ed25519 over the file itself
    ComPreHash,   // "ED": Ed25519 over the file's BLAKE2b-512 digest
};

struct AssinaturaMinisign {
    AlgoritmoAssinatura algoritmo = AlgoritmoAssinatura::ComPreHash;
    std::array<std::uint8_t, 8> id{};
    std::array<std::uint8_t, 64> assinatura{};
    std::string comentario_confiavel;  // the text after "trusted comment: "
    std::array<std::uint8_t, 64> assinatura_global{};  // over assinatura followed by the comment
};

// The four lines of a .minisig file, given as the manifest carries it: Base64
// of the whole file.
Result<AssinaturaMinisign> ler_assinatura_minisign(std::string_view arquivo_em_base64);

// The key ids must match, the file signature must verify and so must the
// global one, so a trusted comment cannot be swapped between signatures.
Status verificar_assinatura(const ChaveMinisign& chave, const AssinaturaMinisign& assinatura,
                            std::span<const std::uint8_t> dados);

// One file's signature checked while the file arrives piece by piece. A
// prehashed signature covers the file's BLAKE2b-512 digest, which grows with
// each piece, so after the last one only the Ed25519 checks remain; a legacy
// signature covers the file itself and is checked on the whole at the end.
class VerificacaoMinisign {
public:
    VerificacaoMinisign(const ChaveMinisign& chave, AssinaturaMinisign assinatura);

    // The file's pieces, in order.
    void acrescentar(std::span<const std::uint8_t> pedaco);

    // Once, after the last piece. arquivo is the pieces given, as one: the legacy
    // form reads it, and a length other than theirs fails the check.
    Status concluir(std::span<const std::uint8_t> arquivo);

private:
    bool sodium_pronto_;
    ChaveMinisign chave_;
    AssinaturaMinisign assinatura_;
    crypto_generichash_state resumo_{};
    std::uint64_t recebidos_ = 0;
};

// Both texts as the configuration and the manifest carry them.
Status verificar_pacote(std::string_view chave_em_base64, std::string_view assinatura_em_base64,
                        std::span<const std::uint8_t> dados);

}  // namespace quadrel
