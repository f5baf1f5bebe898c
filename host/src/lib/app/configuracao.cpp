/*
 * Turns the JSON configuration document into a checked Configuracao, or into an Erro naming the
 * first thing found wrong. ler_configuracao collects the fields through small typed readers, which
 * fetch their values through exigir and throw Invalida on a missing key or a wrong type. With the
 * fields in place, it checks the rules a type alone cannot express, such as the form of the
 * version, the origins, the single window and the update endpoint. Its catch blocks turn these
 * exceptions into the returned error, so a caller tests the Result.
 */
#include "app/configuracao.h"

#include <nlohmann/json.hpp>

#include "util/url.h"

namespace quadrel {
namespace {

using nlohmann::json;

// Thrown by the readers and checks below and caught in ler_configuracao; motivo becomes the text
// inside Configuration("...").
struct Invalida {
    std::string motivo;
};

// Gives a reference into the parsed document, valid only while that document lives. A parent that
// is not an object is reported as a missing key too.
const json& exigir(const json& objeto, const char* chave) {
    if (!objeto.is_object() || !objeto.contains(chave))
        throw Invalida{std::string("missing key \"") + chave + "\""};
    return objeto.at(chave);
}

std::string texto(const json& objeto, const char* chave) {
    const json& valor = exigir(objeto, chave);
    if (!valor.is_string()) throw Invalida{std::string("\"") + chave + "\" is not a string"};
    return valor.get<std::string>();
}

int inteiro_positivo(const json& objeto, const char* chave) {
    const json& valor = exigir(objeto, chave);
    // Range-checked as long long before the narrowing to int, so a huge number is refused and not
    // cut down. 1 and 100000 pass; 0 and 800.0 do not, the latter being stored as a floating-point
    // number.
    if (!valor.is_number_integer() || valor.get<long long>() <= 0 || valor.get<long long>() > 100000)
        throw Invalida{std::string("\"") + chave + "\" is not a positive size"};
    return valor.get<int>();
}

bool booleano(const json& objeto, const char* chave) {
    const json& valor = exigir(objeto, chave);
    if (!valor.is_boolean()) throw Invalida{std::string("\"") + chave + "\" is not a boolean"};
    return valor.get<bool>();
}

std::vector<std::string> textos(const json& objeto, const char* chave) {
    const json& valor = exigir(objeto, chave);
    if (!valor.is_array()) throw Invalida{std::string("\"") + chave + "\" is not an array"};
    std::vector<std::string> lista;
    for (const json& item : valor) {
        if (!item.is_string()) throw Invalida{std::string("\"") + chave + "\" holds a non-string"};
        lista.push_back(item.get<std::string>());
    }
    return lista;
}

CorRgb cor(const std::string& texto_cor) {
    // Runs only after the check below has passed, which keeps substr in range and gives stoi
    // nothing but hex digits. "#1A2b3C" gives 26, 43 and 60.
    auto hex = [&](std::size_t i) -> std::uint8_t {
        return static_cast<std::uint8_t>(std::stoi(texto_cor.substr(i, 2), nullptr, 16));
    };
    if (texto_cor.size() != 7 || texto_cor[0] != '#' ||
        texto_cor.find_first_not_of("0123456789abcdefABCDEF", 1) != std::string::npos)
        throw Invalida{"backgroundColor \"" + texto_cor + "\" is not #RRGGBB"};
    return {hex(1), hex(3), hex(5)};
}

bool versao_semantica(const std::string& v) {
    // major.minor.patch with optional pre-release and build parts.
    std::size_t pos = 0;
    // Each round takes one run of digits and, except after the last, the dot behind it. "1.10.0"
    // passes; "1.02.0" fails on the leading zero and "1.2" on the missing second dot.
    for (int parte = 0; parte < 3; ++parte) {
        std::size_t inicio = pos;
        while (pos < v.size() && std::isdigit(static_cast<unsigned char>(v[pos]))) ++pos;
        if (pos == inicio || (pos - inicio > 1 && v[inicio] == '0')) return false;
        if (parte < 2) {
            if (pos >= v.size() || v[pos] != '.') return false;
            ++pos;
        }
    }
    return pos == v.size() || v[pos] == '-' || v[pos] == '+';
}

// chave only names the offending key in the error text. The origin must carry no path, because the
// endpoint check in ler_configuracao appends one that starts with its own slash.
void validar_origem(const std::string& origem, const char* chave = "serviceOrigin") {
    const std::string nome(chave);
    auto url = analisar_url(origem);
    if (!url) throw Invalida{nome + " \"" + origem + "\" is not an absolute URL"};
    if (url->esquema != "https" && url->esquema != "http")
        throw Invalida{nome + " \"" + origem + "\" is not an http(s) origin"};
    if (url->host.empty() || !url->usuario.empty() || !url->caminho.empty() || url->consulta ||
        url->fragmento)
        throw Invalida{nome + " \"" + origem + "\" must be scheme and host only, with no trailing slash"};
}

// Every key read here is required: the defaults in ConfiguracaoJanela never stand in for a missing
// one.
ConfiguracaoJanela janela(const json& j) {
    ConfiguracaoJanela janela;
    janela.rotulo = texto(j, "label");
    janela.pagina_inicial = texto(j, "url");
    janela.titulo = texto(j, "title");
    janela.largura = inteiro_positivo(j, "width");
    janela.altura = inteiro_positivo(j, "height");
    janela.largura_minima = inteiro_positivo(j, "minWidth");
    janela.altura_minima = inteiro_positivo(j, "minHeight");
    janela.centralizada = booleano(j, "center");
    janela.visivel = booleano(j, "visible");
    janela.decorada = booleano(j, "decorations");
    janela.arrastar_soltar_nativo = booleano(j, "dragDropEnabled");
    // Any text other than "dark" is accepted and means the theme is not dark.
    janela.tema_escuro = texto(j, "theme") == "dark";
    janela.fundo = cor(texto(j, "backgroundColor"));
    // Equal to the minimum is allowed; a width of 400 with a minWidth of 480 is refused.
    if (janela.largura < janela.largura_minima || janela.altura < janela.altura_minima)
        throw Invalida{"window \"" + janela.rotulo + "\" is smaller than its minimum size"};
    return janela;
}

}  // namespace

// The pointer leads into janelas, so it lasts only as long as this Configuracao and that vector
// stay unchanged.
const ConfiguracaoJanela* Configuracao::janela(std::string_view rotulo) const {
    for (const auto& j : janelas)
        if (j.rotulo == rotulo) return &j;
    return nullptr;
}

std::vector<std::string> Configuracao::origens_aplicacao() const {
    std::vector<std::string> origens{origem_servico};
    if (!origem_desenvolvimento.empty()) origens.push_back(origem_desenvolvimento);
    return origens;
}

Result<Configuracao> ler_configuracao(std::string_view documento) {
    try {
        json raiz = json::parse(documento);
        Configuracao c;
        c.identificador = texto(raiz, "identifier");
        c.nome_produto = texto(raiz, "productName");
        c.versao = texto(raiz, "version");
        c.nome_pacote = texto(raiz, "packageName");
        c.descricao = texto(raiz, "description");
        c.origem_servico = texto(raiz, "serviceOrigin");
        // The key must be present even in a build without a development origin, which gives an
        // empty string.
        c.origem_desenvolvimento = texto(raiz, "developmentOrigin");
        c.suporte = texto(raiz, "supportAddress");
        c.icones = textos(raiz, "icons");
        for (const json& j : exigir(raiz, "windows")) c.janelas.push_back(janela(j));
        const json& plugins = exigir(raiz, "plugins");
        c.esquemas_link = textos(exigir(exigir(plugins, "deepLink"), "desktop"), "schemes");
        const json& atualizador = exigir(plugins, "updater");
        c.enderecos_atualizacao = textos(atualizador, "endpoints");
        c.chave_publica_atualizacao = texto(atualizador, "pubkey");

        if (c.identificador.empty()) throw Invalida{"identifier is empty"};
        if (!versao_semantica(c.versao)) throw Invalida{"version \"" + c.versao + "\" is not a semantic version"};
        validar_origem(c.origem_servico);
        if (!c.origem_desenvolvimento.empty()) validar_origem(c.origem_desenvolvimento, "developmentOrigin");
        // The size is tested first, so janelas[0] is read only when it exists; the endpoint check
        // below relies on the same order.
        if (c.janelas.size() != 1 || c.janelas[0].rotulo != "main")
            throw Invalida{"exactly one window labelled \"main\" is expected"};
        if (c.enderecos_atualizacao.size() != 1 ||
            c.enderecos_atualizacao[0] != c.origem_servico + "/desktop/latest.json")
            throw Invalida{"the update endpoint must be the service origin followed by /desktop/latest.json"};
        if (c.chave_publica_atualizacao.empty()) throw Invalida{"the update public key is empty"};
        return c;
    } catch (const Invalida& e) {
        // Invalida carries the refusals made here; the library's own exceptions, such as a syntax
        // error from json::parse, reach the second handler. Both come out in the same
        // Configuration("...") form.
        return Erro{"Configuration(\"" + e.motivo + "\")"};
    } catch (const nlohmann::json::exception& e) {
        return Erro{std::string("Configuration(\"") + e.what() + "\")"};
    }
}

}  // namespace quadrel
