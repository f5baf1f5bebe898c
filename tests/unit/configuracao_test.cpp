// The compiled-in configuration and the checks that stop a start-up with an
// unusable one.
#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "app/configuracao.h"
#include "app/contexto.h"

namespace quadrel {
namespace {

// Parses the text anew on each call, so a caller can edit its copy without affecting the next one.
nlohmann::json compiled() { return nlohmann::json::parse(contexto_gerado().configuracao_json); }

TEST(Configuracao, CompiledInValuesAreTheApplications) {
    auto c = ler_configuracao(contexto_gerado().configuracao_json);
    ASSERT_TRUE(c) << c.mensagem();
    const Configuracao& cfg = c.valor();
    EXPECT_EQ(cfg.identificador, "com.orvalis.quadrel");
    EXPECT_EQ(cfg.nome_produto, "Quadrel");
    EXPECT_EQ(cfg.versao, "0.1.11");
    EXPECT_EQ(cfg.nome_pacote, "orvalis-quadrel");
    // Fatal, because the window is read by index right after.
    ASSERT_EQ(cfg.janelas.size(), 1u);
    const ConfiguracaoJanela& j = cfg.janelas[0];
    EXPECT_EQ(j.rotulo, "main");
    EXPECT_EQ(j.titulo, "Quadrel");
    EXPECT_EQ(j.pagina_inicial, "index.html");
    // Compared as a pair, so a failure shows width and height together.
    EXPECT_EQ(std::make_pair(j.largura, j.altura), std::make_pair(1400, 900));
    EXPECT_EQ(std::make_pair(j.largura_minima, j.altura_minima), std::make_pair(900, 600));
    EXPECT_TRUE(j.centralizada);
    EXPECT_FALSE(j.visivel);
    EXPECT_FALSE(j.decorada);
    EXPECT_FALSE(j.arrastar_soltar_nativo);
    EXPECT_TRUE(j.tema_escuro);
    EXPECT_EQ((std::array<int, 3>{j.fundo.r, j.fundo.g, j.fundo.b}), (std::array<int, 3>{6, 7, 8}));
    EXPECT_EQ(cfg.esquemas_link, std::vector<std::string>{"orvalis"});
    // Every place that names the service origin names the same one.
    ASSERT_EQ(cfg.enderecos_atualizacao.size(), 1u);
    // The update address has to be the service origin plus a fixed path, so changing one without
    // the other fails here.
    EXPECT_EQ(cfg.enderecos_atualizacao[0], cfg.origem_servico + "/desktop/latest.json");
    auto permissoes = nlohmann::json::parse(contexto_gerado().permissoes_json);
    // The development origin is granted exactly when the build has one.
    nlohmann::json esperadas = nlohmann::json::array();
    for (const std::string& origem : cfg.origens_aplicacao()) esperadas.push_back(origem + "/*");
    auto urls = permissoes["grants"][0]["remote"]["urls"];
    // Both lists are sorted because the order of the grants does not matter; a missing, extra or
    // repeated one still fails.
    std::sort(esperadas.begin(), esperadas.end());
    std::sort(urls.begin(), urls.end());
    EXPECT_EQ(urls, esperadas);
}

TEST(Configuracao, UnusableDocumentsAreRefusedWithADebugDescription) {
    struct Case {
        const char* what;
        // Changes the parsed document in place. Each case spoils a single thing in an otherwise
        // valid configuration, so the refusal can only come from that.
        std::function<void(nlohmann::json&)> edit;
    };
    // Some rows depend on the compiled-in values: a width of 800 is refused only because the
    // minimum width is 900. Others are malformed by themselves: "0.1" has two version parts
    // instead of three, and "#06070" has five digits instead of six.
    const Case cases[] = {
        {"origin with trailing slash", [](auto& j) { j["serviceOrigin"] = "https://app.example/"; }},
        {"origin with a path", [](auto& j) { j["serviceOrigin"] = "https://app.example/app"; }},
        {"origin that is no URL", [](auto& j) { j["serviceOrigin"] = "app.example"; }},
        {"origin of another scheme", [](auto& j) { j["serviceOrigin"] = "ftp://app.example"; }},
        {"origin with a query", [](auto& j) { j["serviceOrigin"] = "https://app.example?x"; }},
        {"development origin with a path", [](auto& j) { j["developmentOrigin"] = "http://localhost:3001/app"; }},
        {"development origin missing", [](auto& j) { j.erase("developmentOrigin"); }},
        {"version not semantic", [](auto& j) { j["version"] = "0.1"; }},
        {"version with leading zero", [](auto& j) { j["version"] = "0.01.1"; }},
        {"no windows", [](auto& j) { j["windows"] = nlohmann::json::array(); }},
        {"window of another label", [](auto& j) { j["windows"][0]["label"] = "principal"; }},
        {"bad background", [](auto& j) { j["windows"][0]["backgroundColor"] = "#06070"; }},
        {"size below minimum", [](auto& j) { j["windows"][0]["width"] = 800; }},
        {"negative size", [](auto& j) { j["windows"][0]["minHeight"] = -1; }},
        {"missing title", [](auto& j) { j["windows"][0].erase("title"); }},
        {"endpoint of another origin",
         [](auto& j) { j["plugins"]["updater"]["endpoints"][0] = "https://other.example/desktop/latest.json"; }},
        {"empty public key", [](auto& j) { j["plugins"]["updater"]["pubkey"] = ""; }},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case, so that defects do not add up.
        nlohmann::json j = compiled();
        c.edit(j);
        // Turned back into text, because ler_configuracao takes the document as a string, just as
        // it is compiled in.
        auto result = ler_configuracao(j.dump());
        ASSERT_FALSE(result) << c.what;
        // Only the start of the message is fixed; the rest describes the particular defect.
        EXPECT_EQ(result.mensagem().rfind("Configuration(", 0), 0u) << result.mensagem();
    }
    // Text that is not JSON must also come back as a failed result; an exception from the parser
    // that escaped would fail the test.
    EXPECT_FALSE(ler_configuracao("{not json"));
    EXPECT_FALSE(ler_configuracao(""));
}

}  // namespace
}  // namespace quadrel
