// Downloads: the suggested name made safe, and a free name beside a taken
// one in a real folder.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "downloads/arquivo_livre.h"
#include "support/temp_folder.h"

namespace quadrel::testing {
namespace {

// Follows a download's name from plain string work to the disk. nome_seguro reduces a suggestion
// to one file name, nome_alternativo puts a number into it, and reservar_arquivo takes the first
// free name in a real TempFolder. The last test reserves from eight threads at once, so finding a
// free name and claiming it later would not be enough.
TEST(ArquivoLivre, MakesTheSuggestedNameAPlainFileName) {
    const std::pair<std::string, std::string> cases[] = {
        {"relatorio.pdf", "relatorio.pdf"},
        {"../../.bashrc", "bashrc"},
        {"a/b\\c.txt", "c.txt"},
        {"...", "download"},
        {"", "download"},
        {"linha\nnova\t.txt", "linhanova.txt"},
        {"  espaços  ", "espaços"},
        {"ação.pdf", "ação.pdf"},
    };
    for (const auto& [suggested, expected] : cases) EXPECT_EQ(nome_seguro(suggested), expected) << suggested;
    // A long name is cut on a character boundary, leaving room for " (n)".
    const std::string long_name = nome_seguro(std::string(199, 'a') + "çç.pdf");
    EXPECT_LE(long_name.size(), 200u);
    // The first "ç" fills bytes 200 and 201, so a cut at 200 would split it; the cut falls back to
    // 199 and the extension is lost too.
    EXPECT_EQ(long_name, std::string(199, 'a'));
}

TEST(ArquivoLivre, NamesBeside) {
    EXPECT_EQ(nome_alternativo("relatorio.pdf", 1), "relatorio (1).pdf");
    EXPECT_EQ(nome_alternativo("pacote.tar.gz", 2), "pacote.tar (2).gz");
    EXPECT_EQ(nome_alternativo("LEIAME", 3), "LEIAME (3)");
    EXPECT_EQ(nome_alternativo(".oculto", 1), ".oculto (1)");
}

TEST(ArquivoLivre, ReservesAFreeNameAndNeverTouchesATakenOne) {
    TempFolder folder;
    write_bytes(folder / "relatorio.pdf", bytes_of("antigo"));
    write_bytes(folder / "relatorio (1).pdf", bytes_of("antigo 1"));

    EXPECT_EQ(reservar_arquivo(folder.path().string(), "relatorio.pdf"), folder / "relatorio (2).pdf");
    // The call before left "relatorio (2).pdf" on disk, still empty, so the same request moves on
    // to 3.
    EXPECT_EQ(reservar_arquivo(folder.path().string(), "relatorio.pdf"), folder / "relatorio (3).pdf");
    EXPECT_EQ(read_bytes(folder / "relatorio.pdf"), bytes_of("antigo"));
    EXPECT_EQ(read_bytes(folder / "relatorio (1).pdf"), bytes_of("antigo 1"));
    EXPECT_TRUE(read_bytes(folder / "relatorio (2).pdf").empty());

    EXPECT_EQ(reservar_arquivo(folder / "nao-existe", "a.txt"), std::nullopt);
}

TEST(ArquivoLivre, DownloadsStartedTogetherGetANameEach) {
    TempFolder folder;
    std::vector<std::optional<std::string>> paths(8);
    std::vector<std::thread> threads;
    // The vector has its full size before any thread starts, so the captured references stay
    // valid, and each thread writes only its own element.
    for (auto& path : paths)
        threads.emplace_back([&path, &folder] { path = reservar_arquivo(folder.path().string(), "a.txt"); });
    for (auto& t : threads) t.join();
    std::set<std::string> distinct;
    for (const auto& path : paths) {
        ASSERT_TRUE(path.has_value());
        distinct.insert(*path);
    }
    EXPECT_EQ(distinct.size(), paths.size());
}

}  // namespace
}  // namespace quadrel::testing
