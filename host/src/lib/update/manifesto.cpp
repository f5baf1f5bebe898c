/*
 * Turns the manifest's text into a descriptor, or into an error at the first check that fails. The
 * JSON is parsed once; the entry for the target is then found inside it and handed on by pointer,
 * so the parsed document must outlive the use of that entry. The signature is only read for its
 * form here, since no package bytes are at hand to check it against.
 */
#include "update/manifesto.h"

#include <nlohmann/json.hpp>

#include "update/assinatura_minisign.h"
#include "update/versao_semantica.h"
#include "util/url.h"

namespace quadrel {
namespace {

using json = nlohmann::json;

const json* campo(const json& objeto, const char* nome) {
    auto it = objeto.find(nome);
    return it == objeto.end() ? nullptr : &*it;
}

// Absent and null both pass; a number or a list does not.
bool texto_opcional(const json& objeto, const char* nome) {
    const json* valor = campo(objeto, nome);
    return !valor || valor->is_null() || valor->is_string();
}

// The entry that names the package: this target's, or the top level.
Result<const json*> entrada_do_alvo(const json& manifesto, std::string_view alvo) {
    const json* plataformas = campo(manifesto, "platforms");
    // Only an absent key selects the single-target form: a "platforms" that is null is present but
    // no object, so the next line refuses it.
    if (!plataformas) return &manifesto;
    if (!plataformas->is_object()) return Erro{"Manifesto de atualização sem lista de plataformas válida."};
    auto it = plataformas->find(std::string(alvo));
    if (it == plataformas->end() || !it->is_object())
        return Erro{"O manifesto de atualização não oferece pacote para " + std::string(alvo) + "."};
    return &*it;
}

}  // namespace

Result<DescritorAtualizacao> ler_manifesto(std::string_view texto, std::string_view alvo) {
    // With exceptions turned off, malformed text comes back as a discarded value, which the next
    // line turns into an error.
    const json manifesto = json::parse(texto, nullptr, false);
    if (manifesto.is_discarded() || !manifesto.is_object())
        return Erro{"O manifesto de atualização não é um objeto JSON."};

    const json* versao = campo(manifesto, "version");
    if (!versao || !versao->is_string() || !ler_versao_semantica(versao->get_ref<const std::string&>()))
        return Erro{"O manifesto de atualização não traz uma versão semântica."};
    if (!texto_opcional(manifesto, "notes") || !texto_opcional(manifesto, "pub_date"))
        return Erro{"O manifesto de atualização tem notas ou data inválidas."};

    auto entrada = entrada_do_alvo(manifesto, alvo);
    if (!entrada) return Erro{entrada.mensagem()};
    const json* url = campo(*entrada.valor(), "url");
    const json* assinatura = campo(*entrada.valor(), "signature");
    if (!url || !url->is_string() || !assinatura || !assinatura->is_string())
        return Erro{"O manifesto de atualização não traz endereço e assinatura do pacote."};

    DescritorAtualizacao d{versao->get<std::string>(), url->get<std::string>(), assinatura->get<std::string>()};
    auto endereco = analisar_url(d.url);
    if (!endereco || (endereco->esquema != "http" && endereco->esquema != "https"))
        return Erro{"O endereço do pacote de atualização não é http nem https."};
    QUADREL_TRY(ler_assinatura_minisign(d.assinatura));
    return d;
}

}  // namespace quadrel
