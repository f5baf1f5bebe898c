// The scripts the host evaluates in the page, byte for byte, and the string
// literals they carry (checked against a real JavaScript engine:
// ganchos_motor_test.cpp).
#include <gtest/gtest.h>

#include "bridge/ganchos_pagina.h"
#include "support/app_fixture.h"

namespace quadrel::testing {
namespace {

// Each script tests for the hook before the call, so in a page that has not defined it the
// expression ends as undefined and does not throw. The last two test the object alone: a page that
// defines the object has to bring the method with it.
TEST(Ganchos, ScriptsAreExactlyTheContract) {
    EXPECT_EQ(ganchos::mostrar_erro("OFFLINE", ""), "window.mostrarErro && window.mostrarErro('OFFLINE', '')");
    EXPECT_EQ(ganchos::mostrar_erro("HTTP", "503"), "window.mostrarErro && window.mostrarErro('HTTP', '503')");
    EXPECT_EQ(ganchos::mostrar_atualizacao("0.1.12"),
              "window.mostrarAtualizacao && window.mostrarAtualizacao(\"0.1.12\")");
    EXPECT_EQ(ganchos::progresso_atualizacao(37), "window.progressoAtualizacao && window.progressoAtualizacao(37)");
    EXPECT_EQ(ganchos::progresso_atualizacao(0), "window.progressoAtualizacao && window.progressoAtualizacao(0)");
    EXPECT_EQ(ganchos::progresso_atualizacao(100), "window.progressoAtualizacao && window.progressoAtualizacao(100)");
    // Failure goes through the same hook as progress; -1 lies outside the 0 to 100 used above, so
    // the page can tell them apart.
    EXPECT_EQ(ganchos::PROGRESSO_FALHOU, "window.progressoAtualizacao && window.progressoAtualizacao(-1)");
    EXPECT_EQ(ganchos::atualizacao_pronta("0.1.12"),
              "window.OrvalisUpdate && window.OrvalisUpdate.pronta(\"0.1.12\")");
    EXPECT_EQ(ganchos::abrir_link("/room/abc-123"),
              "window.OrvalisDesktop && window.OrvalisDesktop.abrirLink(\"/room/abc-123\")");
}

TEST(TextoParaScript, EscapesOnlyWhatTheContractSays) {
    EXPECT_EQ(texto_para_script("0.1.12"), "\"0.1.12\"");
    // Backslash, double quote, newline, carriage return and tab each become a two-character
    // escape. The apostrophe stays as it is, since the literal is delimited by double quotes.
    EXPECT_EQ(texto_para_script("a\\b\"c\nd\re\tf'g"), "\"a\\\\b\\\"c\\nd\\re\\tf'g\"");
    EXPECT_EQ(texto_para_script("ação ☃ 😀"), "\"ação ☃ 😀\"");
    EXPECT_EQ(texto_para_script(""), "\"\"");
}

TEST(AvaliarNaJanelaPrincipal, EvaluatesInTheMainWindowOrDropsTheCall) {
    AppFixture f;
    avaliar_na_janela_principal(*f.app, "window.x && window.x()");
    EXPECT_EQ(f.log(), std::vector<std::string>{"main: evaluate_script window.x && window.x()"});

    f.platform->log->clear();
    // The evaluation fails, yet the call returns normally and the log holds one entry: no second
    // attempt is recorded.
    f.main_window->failures = {{"evaluate_script", "closing"}};
    avaliar_na_janela_principal(*f.app, "window.y && window.y()");
    EXPECT_EQ(f.log().size(), 1u);

    f.platform->remove_window("main");
    // Cleared after the removal, so that anything the removal itself records is not taken for an
    // evaluation.
    f.platform->log->clear();
    avaliar_na_janela_principal(*f.app, "window.z && window.z()");
    EXPECT_TRUE(f.log().empty());
}

}  // namespace
}  // namespace quadrel::testing
