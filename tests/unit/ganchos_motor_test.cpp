// The string literals the host puts into page scripts, evaluated by the
// JavaScript engine of the Linux web view.
#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include "bridge/ganchos_pagina.h"

namespace quadrel::testing {
namespace {

// Each text is made into a literal, evaluated, and compared byte for byte with what the engine
// read, so the escaping is judged by its effect and not by its spelling.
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
        JSCValue* value = jsc_context_evaluate(context, script.c_str(), static_cast<gssize>(script.size()));
        JSCException* exception = jsc_context_get_exception(context);
        // The message is only asked for when the assertion fails, so a null exception never
        // reaches jsc_exception_get_message.
        ASSERT_EQ(exception, nullptr) << script << ": " << jsc_exception_get_message(exception);
        ASSERT_TRUE(jsc_value_is_string(value));
        // Bytes with a length, because a C string would end at the embedded NUL: "nul \0 byte" has
        // to come back as 10 bytes, not 4.
        GBytes* bytes = jsc_value_to_string_as_bytes(value);
        gsize size = 0;
        const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
        EXPECT_EQ(std::string(data, size), text) << script;
        g_bytes_unref(bytes);
        g_object_unref(value);
    }
    g_object_unref(context);
}

}  // namespace
}  // namespace quadrel::testing
