// Downloads: a dangling link holds its name, and what the user is told
// (the names themselves: arquivo_livre_test.cpp).
#include <gtest/gtest.h>

#include "downloads/arquivo_livre.h"
#include "downloads/tratar_download.h"
#include "support/app_fixture.h"
#include "support/temp_folder.h"

namespace quadrel::testing {
namespace {

TEST(ArquivoLivre, ADanglingLinkHoldsItsName) {
    TempFolder folder;
    // Nothing is written through it.
    std::error_code error;
    std::filesystem::create_symlink(folder / "alvo", folder / "link.txt", error);
    // Wine 8 cannot make symbolic links (CreateSymbolicLinkW is not implemented).
    if (error) GTEST_SKIP() << "no symbolic link on this system: " << error.message();
    EXPECT_EQ(reservar_arquivo(folder.path().string(), "link.txt"), folder / "link (1).txt");
    EXPECT_FALSE(std::filesystem::exists(folder / "alvo"));
}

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

TEST(TratarDownload, AFailureKeepsWhatWasWrittenToTheFile) {
    TempFolder folder;
    AppFixture f;
    write_bytes(folder / "parcial.bin", bytes_of("metade"));
    download_falhou(f.app, folder / "parcial.bin");
    EXPECT_EQ(read_bytes(folder / "parcial.bin"), bytes_of("metade"));
}

}  // namespace
}  // namespace quadrel::testing
