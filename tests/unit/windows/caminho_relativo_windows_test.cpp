// "rel" read the way Windows reads paths: drive and device prefixes, reserved
// device names, names Windows shortens, and alternate data streams are all
// refused, so a write can only land on the file "rel" names below the folder.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "backup/caminho_relativo.h"

namespace quadrel::testing {
namespace {

using Nomes = std::vector<std::string>;

TEST(CaminhoRelativoWindows, FollowsTheRuleTable) {
    const struct {
        std::string rel;
        std::optional<Nomes> nomes;  // nullopt: refused
    } casos[] = {
        // drive prefixes, rooted, UNC and device paths
        {"C:", std::nullopt},
        {"C:x", std::nullopt},
        {"c:\\a", std::nullopt},
        {"\\a", std::nullopt},
        {"\\\\?\\C:\\a", std::nullopt},
        {"\\\\.\\PhysicalDrive0", std::nullopt},
        {"\\\\server\\share\\a", std::nullopt},
        {"//server/share/a", std::nullopt},
        // reserved device names, in any case, with or without an extension
        {"CON", std::nullopt},
        {"con", std::nullopt},
        {"nul.txt", std::nullopt},
        {"NUL.tar.gz", std::nullopt},
        {"Aux", std::nullopt},
        {"prn.log", std::nullopt},
        {"COM1", std::nullopt},
        {"com9.log", std::nullopt},
        {"LPT9", std::nullopt},
        {"lpt1.txt", std::nullopt},
        {"Con .txt", std::nullopt},
        {"COM\xc2\xb9", std::nullopt},
        {"CONIN$", std::nullopt},
        {"a/aux/b.txt", std::nullopt},
        {"a\\nul", std::nullopt},
        // names Windows shortens: trailing dots and spaces
        {"a.", std::nullopt},
        {"a ", std::nullopt},
        {"a..", std::nullopt},
        {"...", std::nullopt},
        {"pasta./x", std::nullopt},
        {" ", std::nullopt},
        // alternate data streams and the other characters Windows reserves
        {"a.txt:stream", std::nullopt},
        {"a.txt::$DATA", std::nullopt},
        {"a/C:/b", std::nullopt},
        {"a<b", std::nullopt},
        {"a>b", std::nullopt},
        {"a\"b", std::nullopt},
        {"a|b", std::nullopt},
        {"a?b", std::nullopt},
        {"a*b", std::nullopt},
        {"a\x01" "b", std::nullopt},
        // two dots, a leading dot component, NUL: refused as on every system
        {"a/../b", std::nullopt},
        {"./a", std::nullopt},
        {std::string("a\0b", 3), std::nullopt},
        // nothing at all: names no file
        {"", std::nullopt},
        // accepted forms
        {"a", Nomes{"a"}},
        {"a/b/c.txt", Nomes{"a", "b", "c.txt"}},
        {"a\\b\\c.txt", Nomes{"a", "b", "c.txt"}},
        {"a/./b//c", Nomes{"a", "b", "c"}},
        {".oculto", Nomes{".oculto"}},
        {"a.b.c", Nomes{"a.b.c"}},
        {" a", Nomes{" a"}},
        {"a b.txt", Nomes{"a b.txt"}},
        {"CONSOLE", Nomes{"CONSOLE"}},
        {"COM10", Nomes{"COM10"}},
        {"LPT", Nomes{"LPT"}},
        {"nulo.txt", Nomes{"nulo.txt"}},
        {"relatório/ção.txt", Nomes{"relatório", "ção.txt"}},
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(backup::componentes_relativos(caso.rel), caso.nomes) << "rel [" << caso.rel << "]";
    }
}

}  // namespace
}  // namespace quadrel::testing
