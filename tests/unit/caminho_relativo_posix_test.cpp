// Names Linux takes as they stand in "rel" although they look special;
// Windows refuses them (windows/caminho_relativo_windows_test.cpp). Linux only.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "backup/caminho_relativo.h"

namespace quadrel::testing {
namespace {

using Nomes = std::vector<std::string>;

TEST(CaminhoRelativoPosix, NamesThatOnlyLookSpecialArePlain) {
    const struct {
        std::string rel;
        Nomes nomes;
    } casos[] = {
        {"...", Nomes{"..."}},
        {"a/.../b", Nomes{"a", "...", "b"}},
        {"a..", Nomes{"a.."}},
        {"1:a", Nomes{"1:a"}},
        {"ab:c", Nomes{"ab:c"}},
        {"a/C:/b", Nomes{"a", "C:", "b"}},
        {" ", Nomes{" "}},
        {"nul.txt", Nomes{"nul.txt"}},
    };
    for (const auto& caso : casos) EXPECT_EQ(backup::componentes_relativos(caso.rel), caso.nomes) << caso.rel;
}

}  // namespace
}  // namespace quadrel::testing
