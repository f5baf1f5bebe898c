// Downloads: the suggested name made safe, a free name beside a taken one in
// a real folder, and what the user is told.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <set>
#include <thread>

#include "downloads/arquivo_livre.h"
#include "downloads/tratar_download.h"
#include "support/app_fixture.h"
#include "support/temp_folder.h"

namespace quadrel::testing {
namespace {

// Only what follows the last slash or backslash is kept, then leading dots, control characters and
// outer spaces go: "../../.bashrc" ends as "bashrc". When nothing remains, as with "...", the name
// becomes "download", so the result is never empty.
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
    // The limit counts bytes, and ç takes two in UTF-8: 199 + 2 = 201 is over 200, so the cut
    // falls before it and 199 bytes remain. Cutting at exactly 200 would leave half a character.
    EXPECT_LE(long_name.size(), 200u);
    EXPECT_EQ(long_name, std::string(199, 'a'));
}

// The number goes before the last dot only, so "pacote.tar.gz" keeps ".tar" in its stem. A dot at
// the very start does not begin an extension, which is why ".oculto" gets its number at the end.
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
    // The same request now gives (3) because the call above already created (2) as an empty file.
    // Reserving means creating, not just finding a free name.
    EXPECT_EQ(reservar_arquivo(folder.path().string(), "relatorio.pdf"), folder / "relatorio (3).pdf");
    EXPECT_EQ(read_bytes(folder / "relatorio.pdf"), bytes_of("antigo"));
    EXPECT_EQ(read_bytes(folder / "relatorio (1).pdf"), bytes_of("antigo 1"));
    EXPECT_TRUE(read_bytes(folder / "relatorio (2).pdf").empty());

    // A dangling link holds its name too: nothing is written through it.
    ASSERT_EQ(::symlink((folder / "alvo").c_str(), (folder / "link.txt").c_str()), 0);
    EXPECT_EQ(reservar_arquivo(folder.path().string(), "link.txt"), folder / "link (1).txt");
    EXPECT_FALSE(std::filesystem::exists(folder / "alvo"));

    // A missing folder ends the search with no path; it must not be taken for one more name that
    // is in use.
    EXPECT_EQ(reservar_arquivo(folder / "nao-existe", "a.txt"), std::nullopt);
}

// Looking for a free name and creating it later would let two threads pick the same one, so the
// claim has to be a single step. The vector has its full size before the threads start, so each
// writes to its own slot and no reference moves.
TEST(ArquivoLivre, DownloadsStartedTogetherGetANameEach) {
    TempFolder folder;
    std::vector<std::optional<std::string>> paths(8);
    std::vector<std::thread> threads;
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

// Follows the calls a download makes: destino_download reserves the path, then exactly one of
// download_concluido or download_falhou reports its end. The second download gets (1) since the
// first file exists, and its failure removes only its own empty placeholder.
TEST(TratarDownload, TellsTheUserOfEachEnd) {
    TempFolder folder;
    AppFixture f;
    f.platform->downloads = folder.path().string();

    auto first = destino_download(f.app, "relatorio.pdf");
    ASSERT_TRUE(first.has_value());
    write_bytes(*first, bytes_of("conteúdo"));
    download_concluido(f.app, *first);
    auto second = destino_download(f.app, "relatorio.pdf");
    ASSERT_EQ(second, folder / "relatorio (1).pdf");
    download_falhou(f.app, *second);
    EXPECT_FALSE(std::filesystem::exists(*second)) << "the empty placeholder is given back";
    // With no path known there is no name to quote, so the user gets the general message checked
    // below.
    download_falhou(f.app, "");

    ASSERT_EQ(f.platform->notices.size(), 3u);
    EXPECT_EQ(f.platform->notices[0].title, "Download concluído");
    EXPECT_EQ(f.platform->notices[0].body, "“relatorio.pdf” foi salvo em " + folder.path().string() + ".");
    EXPECT_EQ(f.platform->notices[1].title, "Download não concluído");
    EXPECT_EQ(f.platform->notices[1].body, "Não foi possível baixar “relatorio (1).pdf”.");
    EXPECT_EQ(f.platform->notices[2].body, "Não foi possível baixar o arquivo.");
    EXPECT_EQ(read_bytes(*first), bytes_of("conteúdo"));

    // A folder that takes no file: no download, and the user hears of it.
    f.platform->downloads = folder / "nao-existe";
    EXPECT_EQ(destino_download(f.app, "x.txt"), std::nullopt);
    EXPECT_EQ(f.platform->notices.back().body, "Não foi possível baixar “x.txt”.");
}

// The counterpart of the placeholder that is given back: a failed download's file is removed only
// while it is empty, so bytes already received are not lost.
TEST(TratarDownload, AFailureKeepsWhatWasWrittenToTheFile) {
    TempFolder folder;
    AppFixture f;
    write_bytes(folder / "parcial.bin", bytes_of("metade"));
    download_falhou(f.app, folder / "parcial.bin");
    EXPECT_EQ(read_bytes(folder / "parcial.bin"), bytes_of("metade"));
}

}  // namespace
}  // namespace quadrel::testing
