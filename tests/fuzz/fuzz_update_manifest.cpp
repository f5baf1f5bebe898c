// The update manifest as the update server sends it. Whatever is accepted
// names a semantic version, an http or https package address and a readable
// minisign signature, and the three texts are the manifest's own: those of
// this build's platform entry when there is a platform list, else the top
// level's.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "fuzz_support.h"
#include "update/assinatura_minisign.h"
#include "update/manifesto.h"
#include "update/versao_semantica.h"
#include "util/url.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    using namespace quadrel;
    using fuzz::exigir;
    const std::string_view texto(reinterpret_cast<const char*>(dados), tamanho);
    const std::string_view alvo = alvo_desta_compilacao();

    auto lido = ler_manifesto(texto, alvo);
    if (!lido) {
        exigir(!lido.mensagem().empty(), "a refusal without a message");
        return 0;
    }
    const DescritorAtualizacao& d = lido.valor();
    exigir(ler_versao_semantica(d.versao).has_value(), "accepted a version that is not semantic");
    const auto endereco = analisar_url(d.url);
    exigir(endereco && (endereco->esquema == "http" || endereco->esquema == "https"),
           "accepted a package address that is not http or https");
    exigir(ler_assinatura_minisign(d.assinatura).ok(), "accepted an unreadable signature");

    const auto manifesto = nlohmann::json::parse(texto, nullptr, false);
    exigir(manifesto.is_object(), "accepted a manifest that is not a JSON object");
    const auto& entrada = manifesto.contains("platforms") ? manifesto.at("platforms").at(std::string(alvo)) : manifesto;
    exigir(manifesto.at("version") == d.versao, "the version is not the manifest's");
    exigir(entrada.at("url") == d.url, "the address is not the entry's");
    exigir(entrada.at("signature") == d.assinatura, "the signature is not the entry's");
    return 0;
}
