// The scripts the host evaluates in the page, byte for byte, and the string
// literals they carry, checked against a real JavaScript engine.
#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include "bridge/ganchos.h"
#include "support/app_fixture.h"

namespace quadrel::testing {
namespace {

// The comparison covers quotes and spaces too: mostrar_erro puts its arguments in single quotes
// and keeps an empty detail as '', while the other text arguments are in double quotes.
TEST(Ganchos, ScriptsAreExactlyTheContract) {
    EXPECT_EQ(ganchos::mostrar_erro("OFFLINE", ""), "window.mostrarErro && window.mostrarErro('OFFLINE', '')");
    EXPECT_EQ(ganchos::mostrar_erro("HTTP", "503"), "window.mostrarErro && window.mostrarErro('HTTP', '503')");
    EXPECT_EQ(ganchos::mostrar_atualizacao("0.1.12"),
              "window.mostrarAtualizacao && window.mostrarAtualizacao(\"0.1.12\")");
    // The percentage is written as a bare number, not a string, and both ends of the range, 0 and
    // 100, are passed on unchanged.
    EXPECT_EQ(ganchos::progresso_atualizacao(37), "window.progressoAtualizacao && window.progressoAtualizacao(37)");
    EXPECT_EQ(ganchos::progresso_atualizacao(0), "window.progressoAtualizacao && window.progressoAtualizacao(0)");
    EXPECT_EQ(ganchos::progresso_atualizacao(100), "window.progressoAtualizacao && window.progressoAtualizacao(100)");
    EXPECT_EQ(ganchos::PROGRESSO_FALHOU, "window.progressoAtualizacao && window.progressoAtualizacao(-1)");
    EXPECT_EQ(ganchos::atualizacao_pronta("0.1.12"),
              "window.OrvalisUpdate && window.OrvalisUpdate.pronta(\"0.1.12\")");
    EXPECT_EQ(ganchos::abrir_link("/room/abc-123"),
              "window.OrvalisDesktop && window.OrvalisDesktop.abrirLink(\"/room/abc-123\")");
}

// The exact spelling of the escapes is fixed here; whether an engine reads them back correctly is
// settled by the next test.
TEST(TextoParaScript, EscapesOnlyWhatTheContractSays) {
    EXPECT_EQ(texto_para_script("0.1.12"), "\"0.1.12\"");
    EXPECT_EQ(texto_para_script("a\\b\"c\nd\re\tf'g"), "\"a\\\\b\\\"c\\nd\\re\\tf'g\"");
    EXPECT_EQ(texto_para_script("ação ☃ 😀"), "\"ação ☃ 😀\"");
    EXPECT_EQ(texto_para_script(""), "\"\"");
}

TEST(TextoParaScript, EveryLiteralEvaluatesBackToItsTextInARealEngine) {
    const std::string texts[] = {
        "plain",
        "quote \" backslash \\ apostrophe '",
        "line\nfeed\rreturn\ttab",
        std::string("nul \0 byte", 10),
        "\x01\x02\x1b\x1f\x7f",
        "separators \xe2\x80\xa8 and \xe2\x80\xa9",
        "</script><!-- ${x} `tpl`",
        "ação ☃ 😀",
        "\\u0041 is not A",
    };
    JSCContext* context = jsc_context_new();
    for (const std::string& text : texts) {
        std::string script = "(" + texto_para_script(text) + ")";
        // The length is passed explicitly, so the engine gets the whole script and does not look
        // for a terminating NUL.
        JSCValue* value = jsc_context_evaluate(context, script.c_str(), static_cast<gssize>(script.size()));
        JSCException* exception = jsc_context_get_exception(context);
        ASSERT_EQ(exception, nullptr) << script << ": " << jsc_exception_get_message(exception);
        // Checked before the conversion, which would turn a value of another type into text as
        // well and hide the mistake.
        ASSERT_TRUE(jsc_value_is_string(value));
        GBytes* bytes = jsc_value_to_string_as_bytes(value);
        gsize size = 0;
        const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
        EXPECT_EQ(std::string(data, size), text) << script;
        // The bytes and the value belong to the caller and are released on every round; the
        // exception is still the context's and is not.
        g_bytes_unref(bytes);
        g_object_unref(value);
    }
    g_object_unref(context);
}

// Three states of the main window in one fixture: present, present but failing, and gone. In none
// of them does the caller get an error to handle.
TEST(AvaliarNaJanelaPrincipal, EvaluatesInTheMainWindowOrDropsTheCall) {
    AppFixture f;
    avaliar_na_janela_principal(*f.app, "window.x && window.x()");
    EXPECT_EQ(f.log(), std::vector<std::string>{"main: evaluate_script window.x && window.x()"});

    f.platform->log->clear();
    f.main_window->failures = {{"evaluate_script", "closing"}};
    avaliar_na_janela_principal(*f.app, "window.y && window.y()");
    EXPECT_EQ(f.log().size(), 1u);

    f.platform->remove_window("main");
    f.platform->log->clear();
    // With no window labelled main the script is dropped: nothing is recorded, and it is not sent
    // elsewhere.
    avaliar_na_janela_principal(*f.app, "window.z && window.z()");
    EXPECT_TRUE(f.log().empty());
}

}  // namespace
}  // namespace quadrel::testing
