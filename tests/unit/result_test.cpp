// Errors as values: QUADREL_TRY hands the first failure on unchanged and lets
// a success through to the next step, from a Status or a Result alike.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/result.h"

namespace quadrel::testing {
namespace {

Status passo(std::vector<std::string>& feitos, const std::string& nome, bool falha) {
    feitos.push_back(nome);
    if (falha) return Erro{nome + " falhou"};
    return {};
}

Result<int> numero(std::vector<std::string>& feitos, const std::string& nome, bool falha) {
    feitos.push_back(nome);
    if (falha) return Erro{nome + " falhou"};
    return 7;
}

// Two steps through QUADREL_TRY, then a value: which ran, and what came out.
Result<std::string> dois_passos(std::vector<std::string>& feitos, bool falha_status, bool falha_result) {
    QUADREL_TRY(passo(feitos, "primeiro", falha_status));
    QUADREL_TRY(numero(feitos, "segundo", falha_result));
    feitos.push_back("fim");
    return std::string("pronto");
}

TEST(QuadrelTry, TheFirstFailureIsReturnedAndNothingAfterItRuns) {
    struct Caso {
        bool falha_status;
        bool falha_result;
        std::vector<std::string> feitos;
        std::string resultado;  // the value, or the error's message
    };
    const Caso casos[] = {
        {false, false, {"primeiro", "segundo", "fim"}, "pronto"},
        {true, false, {"primeiro"}, "primeiro falhou"},
        {true, true, {"primeiro"}, "primeiro falhou"},
        {false, true, {"primeiro", "segundo"}, "segundo falhou"},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(std::to_string(caso.falha_status) + std::to_string(caso.falha_result));
        std::vector<std::string> feitos;
        auto r = dois_passos(feitos, caso.falha_status, caso.falha_result);
        EXPECT_EQ(feitos, caso.feitos);
        EXPECT_EQ(r.ok(), caso.resultado == "pronto");
        EXPECT_EQ(r ? r.valor() : r.mensagem(), caso.resultado);
    }
}

TEST(QuadrelTry, AFailedResultBecomesTheStatusOfTheCaller) {
    std::vector<std::string> feitos;
    auto chamador = [&]() -> Status {
        QUADREL_TRY(numero(feitos, "valor", true));
        return Erro{"não devia chegar aqui"};
    };
    Status s = chamador();
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.mensagem(), "valor falhou");
    EXPECT_EQ(s.erro().mensagem, "valor falhou");
}

}  // namespace
}  // namespace quadrel::testing
