// What the page's interface object and the web view's User-Agent say about
// the program: the version and system written into the interface script as
// literals, and the product token after the engine's own User-Agent.
#include <gtest/gtest.h>

#include <string>

#include "bridge/interface_pagina.h"

namespace quadrel::testing {
namespace {

const IdentidadePagina IDENTIDADE{"Quadrel", "0.1.12", "linux"};

TEST(InterfaceComIdentidade, WritesTheVersionAndTheSystemAsLiterals) {
    struct Caso {
        std::string fonte;
        IdentidadePagina identidade;
        std::string esperado;
    };
    const Caso casos[] = {
        {"x = { version: \"@QUADREL_VERSION@\", platform: \"@QUADREL_PLATFORM@\" };", IDENTIDADE,
         "x = { version: \"0.1.12\", platform: \"linux\" };"},
        {"\"@QUADREL_PLATFORM@\"", {"Quadrel", "0.2.0", "windows"}, "\"windows\""},
        // A text that would end the literal stays inside it.
        {"v = \"@QUADREL_VERSION@\";", {"Quadrel", "1\"; alert(1); \"", "linux"}, "v = \"1\\\"; alert(1); \\\"\";"},
        // Only the marks in their quotes: a mark left bare is not a literal's place.
        {"@QUADREL_VERSION@ \"@QUADREL_VERSION@\" \"@QUADREL_VERSION@\"", IDENTIDADE,
         "@QUADREL_VERSION@ \"0.1.12\" \"0.1.12\""},
        {"nada a trocar", IDENTIDADE, "nada a trocar"},
    };
    for (const auto& caso : casos)
        EXPECT_EQ(interface_com_identidade(caso.fonte, caso.identidade), caso.esperado) << caso.fonte;
}

TEST(AgenteUsuarioDaPagina, IsTheEnginesWithTheProductTokenAtItsEnd) {
    EXPECT_EQ(agente_usuario_da_pagina("Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15", IDENTIDADE),
              "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 Quadrel/0.1.12");
    EXPECT_EQ(agente_usuario_da_pagina("", IDENTIDADE), "Quadrel/0.1.12");
}

}  // namespace
}  // namespace quadrel::testing
