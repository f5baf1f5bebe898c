// minisign keys and signatures. The target holds a key pair of its own and
// signs a message and a trusted comment chosen by the input, in the legacy
// or the prehashed form, exactly as the signing tool lays out its file.
// The genuine signature must verify. Then the input's edits are applied to
// the signature file (its text and its Base64 wrapping) and to the message:
// whenever the edited signature still verifies, it was made by the key for
// the same message and the same trusted comment. The rest of the input is
// also read as a key file and a signature file of its own, which must be
// refused or read without harm.
#include <fuzzer/FuzzedDataProvider.h>
#include <sodium.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "update/assinatura_minisign.h"
#include "update/chave_minisign.h"

namespace {

using namespace quadrel;
using fuzz::exigir;

std::string base64(const void* bytes, std::size_t tamanho) {
    std::string texto(sodium_base64_ENCODED_LEN(tamanho, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(texto.data(), texto.size(), static_cast<const unsigned char*>(bytes), tamanho,
                      sodium_base64_VARIANT_ORIGINAL);
    texto.resize(texto.size() - 1);
    return texto;
}

struct ParDeChaves {
    std::array<std::uint8_t, 8> id{};
    std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> publica{};
    std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> secreta{};
    std::string arquivo_publico_base64;
};

// From a fixed seed, so that a saved crashing input replays against the same key.
const ParDeChaves& par() {
    static const ParDeChaves p = [] {
        exigir(sodium_init() >= 0, "libsodium did not start");
        ParDeChaves p;
        std::array<std::uint8_t, crypto_sign_SEEDBYTES> semente{};
        semente.fill(0x5a);
        crypto_sign_seed_keypair(p.publica.data(), p.secreta.data(), semente.data());
        p.id = {1, 2, 3, 4, 5, 6, 7, 8};
        std::string linha = "Ed";
        linha.append(p.id.begin(), p.id.end());
        linha.append(p.publica.begin(), p.publica.end());
        const std::string arquivo =
            "untrusted comment: minisign public key\n" + base64(linha.data(), linha.size()) + "\n";
        p.arquivo_publico_base64 = base64(arquivo.data(), arquivo.size());
        return p;
    }();
    return p;
}

std::array<std::uint8_t, 64> assinar(const ParDeChaves& p, const std::uint8_t* bytes, std::size_t tamanho) {
    std::array<std::uint8_t, 64> assinatura{};
    crypto_sign_detached(assinatura.data(), nullptr, bytes, tamanho, p.secreta.data());
    return assinatura;
}

// The signature file's text, before the manifest's Base64 wrapping.
std::string arquivo_de_assinatura(const ParDeChaves& p, bool com_pre_hash, const std::vector<std::uint8_t>& mensagem,
                                  const std::string& comentario) {
    std::array<std::uint8_t, 64> assinatura;
    if (com_pre_hash) {
        std::array<std::uint8_t, crypto_generichash_BYTES_MAX> resumo{};
        crypto_generichash(resumo.data(), resumo.size(), mensagem.data(), mensagem.size(), nullptr, 0);
        assinatura = assinar(p, resumo.data(), resumo.size());
    } else {
        assinatura = assinar(p, mensagem.data(), mensagem.size());
    }
    std::string linha = com_pre_hash ? "ED" : "Ed";
    linha.append(p.id.begin(), p.id.end());
    linha.append(assinatura.begin(), assinatura.end());
    std::string global(assinatura.begin(), assinatura.end());
    global += comentario;
    const auto assinatura_global =
        assinar(p, reinterpret_cast<const std::uint8_t*>(global.data()), global.size());
    return "untrusted comment: signature from minisign secret key\n" + base64(linha.data(), linha.size()) +
           "\ntrusted comment: " + comentario + "\n" +
           base64(assinatura_global.data(), assinatura_global.size()) + "\n";
}

void editar(FuzzedDataProvider& entrada, std::string& texto) {
    const auto edicoes = entrada.ConsumeIntegralInRange<int>(0, 4);
    for (int i = 0; i < edicoes && !texto.empty(); ++i) {
        const auto onde = entrada.ConsumeIntegralInRange<std::size_t>(0, texto.size() - 1);
        switch (entrada.ConsumeIntegralInRange<int>(0, 2)) {
            case 0: texto[onde] = static_cast<char>(entrada.ConsumeIntegral<std::uint8_t>()); break;
            case 1: texto.insert(onde, 1, static_cast<char>(entrada.ConsumeIntegral<std::uint8_t>())); break;
            default: texto.erase(onde, 1);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    const ParDeChaves& p = par();
    FuzzedDataProvider entrada(dados, tamanho);

    const bool com_pre_hash = entrada.ConsumeBool();
    const std::string texto_mensagem = entrada.ConsumeRandomLengthString(256);
    const std::vector<std::uint8_t> mensagem(texto_mensagem.begin(), texto_mensagem.end());
    std::string comentario = entrada.ConsumeRandomLengthString(128);
    // A comment is one line of the file.
    std::erase_if(comentario, [](char c) { return c == '\n' || c == '\r'; });

    const std::string arquivo = arquivo_de_assinatura(p, com_pre_hash, mensagem, comentario);
    exigir(verificar_pacote(p.arquivo_publico_base64, base64(arquivo.data(), arquivo.size()), mensagem).ok(),
           "a genuine signature does not verify");

    std::string arquivo_editado = arquivo;
    editar(entrada, arquivo_editado);
    std::string base64_editado = base64(arquivo_editado.data(), arquivo_editado.size());
    editar(entrada, base64_editado);
    std::string texto_editado(mensagem.begin(), mensagem.end());
    editar(entrada, texto_editado);
    const std::vector<std::uint8_t> mensagem_editada(texto_editado.begin(), texto_editado.end());

    if (verificar_pacote(p.arquivo_publico_base64, base64_editado, mensagem_editada).ok()) {
        exigir(mensagem_editada == mensagem, "a signature verifies for a message the key never signed");
        const auto lida = ler_assinatura_minisign(base64_editado);
        exigir(lida && lida.valor().comentario_confiavel == comentario,
               "a signature verifies with a trusted comment the key never signed");
    }

    // Texts of any shape where the configuration and the manifest carry them.
    const std::string resto = entrada.ConsumeRemainingBytesAsString();
    if (auto chave = ler_chave_minisign(resto)) {
        exigir(chave.valor().id.size() == 8, "key id of the wrong size");
        (void)verificar_pacote(resto, base64(arquivo.data(), arquivo.size()), mensagem);
    }
    if (auto lida = ler_assinatura_minisign(resto)) {
        ChaveMinisign chave;
        chave.id = lida.valor().id;
        std::copy(p.publica.begin(), p.publica.end(), chave.chave.begin());
        if (verificar_assinatura(chave, lida.valor(), mensagem).ok())
            fuzz::falha("a signature file the input wrote verifies for the target's key");
    }
    return 0;
}
