// Which "rel" values name a file below the backup folder, and the names
// they come down to.
#include <gtest/gtest.h>

#include "../backup/support/backup_fixture.h"
#include "../backup/support/escolhidas.h"
#include "backup/backup_commands.h"
#include "backup/caminho_relativo.h"

namespace quadrel::testing {
namespace {

using Nomes = std::vector<std::string>;

struct Caso {
    std::string rel;
    std::optional<Nomes> nomes;  // nullopt: refused
};

TEST(CaminhoRelativo, FollowsTheRuleTable) {
    const Caso casos[] = {
        // plain names, either separator
        {"a", Nomes{"a"}},
        {"a/b/c.txt", Nomes{"a", "b", "c.txt"}},
        {"a\\b\\c.txt", Nomes{"a", "b", "c.txt"}},
        {"a/b\\c", Nomes{"a", "b", "c"}},
        // empty components are skipped
        {"a//b", Nomes{"a", "b"}},
        {"a\\/b", Nomes{"a", "b"}},
        {"a/b/", Nomes{"a", "b"}},
        {"a/b\\\\", Nomes{"a", "b"}},
        // a single dot is skipped, except as the very first component
        {"a/./b", Nomes{"a", "b"}},
        {"a/.", Nomes{"a"}},
        {"a\\.\\.\\b", Nomes{"a", "b"}},
        {".", std::nullopt},
        {"./a", std::nullopt},
        {".\\a", std::nullopt},
        {"./", std::nullopt},
        {".//a", std::nullopt},
        // two dots, anywhere
        {"..", std::nullopt},
        {"../a", std::nullopt},
        {"a/..", std::nullopt},
        {"a/../b", std::nullopt},
        {"a\\..\\b", std::nullopt},
        {"a/./../b", std::nullopt},
        // a separator first, or a two-separator prefix
        {"/a", std::nullopt},
        {"\\a", std::nullopt},
        {"/", std::nullopt},
        {"//server/share/a", std::nullopt},
        {"\\\\server\\share\\a", std::nullopt},
        {"\\\\?\\C:\\a", std::nullopt},
        // a drive letter and colon at the start
        {"C:a", std::nullopt},
        {"c:/a", std::nullopt},
        {"Z:", std::nullopt},
        {"C:\\a", std::nullopt},
        // names that only look special are plain (more in the per-system
        // tables: Windows refuses some names Linux takes as they stand)
        {".oculto", Nomes{".oculto"}},
        {"..a", Nomes{"..a"}},
        {"relatório/ção.txt", Nomes{"relatório", "ção.txt"}},
        // nothing at all, or only separators: no file is named
        {"", std::nullopt},
        {"//", std::nullopt},
        {"\\", std::nullopt},
        {"/\\/", std::nullopt},
        // a NUL would cut the name short on its way to the system
        {std::string("a\0b", 3), std::nullopt},
        {std::string("a/\0", 3), std::nullopt},
    };
    for (const auto& caso : casos) {
        auto nomes = backup::componentes_relativos(caso.rel);
        EXPECT_EQ(nomes, caso.nomes) << "rel [" << caso.rel << "]";
    }
}

TEST(CaminhoRelativo, RefusedValuesAnswerTheHostMessageAndCreateNothing) {
    PastaTemporaria raiz;
    Escolhidas escolhidas{raiz.str()};
    for (const std::string rel : {"../fora.txt", "a/../b.txt", "C:x.txt", "/abs.txt", "\\abs.txt", "./a.txt",
                                  "nova/../../fora.txt", "//srv/x.txt", "", "/", "//", "\\", "."}) {
        auto r = backup_write(escolhidas, raiz.str(), rel, "conteúdo", false);
        ASSERT_FALSE(r.ok()) << rel;
        EXPECT_EQ(r.mensagem(), "Caminho inválido no backup.") << rel;
    }
    EXPECT_TRUE(arvore(raiz.caminho()).empty()) << listar(arvore(raiz.caminho()));
    EXPECT_FALSE(fs::exists(raiz.caminho().parent_path() / "fora.txt"));
}

TEST(CaminhoRelativo, SkippedComponentsLandOnTheSameFile) {
    PastaTemporaria raiz;
    Escolhidas escolhidas{raiz.str()};
    ASSERT_TRUE(backup_write(escolhidas, raiz.str(), "a/./b//c.txt", "x", false).ok());
    EXPECT_EQ(ler(raiz / "a/b/c.txt"), "x");
    // The same file under other spellings: already holds these bytes.
    for (const std::string rel : {"a/b/c.txt", "a\\b\\c.txt", "a//b/./c.txt", "a/b/c.txt/"}) {
        auto r = backup_write(escolhidas, raiz.str(), rel, "x", false);
        ASSERT_TRUE(r.ok()) << rel << ": " << r.mensagem();
        EXPECT_FALSE(r.valor()) << rel;
    }
    EXPECT_EQ(arvore(raiz.caminho()), (std::set<std::string>{"a/", "a/b/", "a/b/c.txt"}));
}

}  // namespace
}  // namespace quadrel::testing
