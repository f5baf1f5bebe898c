// backup_pick_folder and backup_open_folder against the recording platform,
// on real folders, and the list of picked folders kept between runs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "../backup/support/backup_fixture.h"
#include "../backup/support/escolhidas.h"
#include "backup/backup_commands.h"
#include "backup/pastas_escolhidas.h"
#include "support/recording_platform.h"

namespace quadrel::testing {
namespace {

using Log = std::vector<std::string>;

// Uses lstat, so a symbolic link reports its own mode and not its target's. The mask drops the
// file type bits: a regular file with mode 0100600 comes back as 0600, ready to compare.
mode_t modo(const fs::path& caminho) {
    struct stat info {};
    if (::lstat(caminho.c_str(), &info) != 0) throw std::runtime_error("lstat failed: " + caminho.string());
    return info.st_mode & 07777;
}

// The answer goes back byte for byte, even when it names no existing folder. The second call is
// cancelled and returns nullopt, yet the log holds two entries, because the dialog was shown both
// times.
TEST(BackupPickFolder, AsksWithTheTitleAndReturnsTheAnswerAsIs) {
    RecordingPlatform plataforma;
    Escolhidas escolhidas{};
    // The last three bytes are U+FFFD, the replacement character, so the returned text may not
    // match any real name on disk.
    plataforma.folder_choice = "/home/ana/Backup \xef\xbf\xbd";
    EXPECT_EQ(backup_pick_folder(plataforma, escolhidas), "/home/ana/Backup \xef\xbf\xbd");
    plataforma.folder_choice = std::nullopt;  // cancelled
    EXPECT_EQ(backup_pick_folder(plataforma, escolhidas), std::nullopt);
    EXPECT_EQ(plataforma.log->snapshot(), (Log{"pick_folder Pasta do backup local", "pick_folder Pasta do backup local"}));
    // No such folder: nothing to remember.
    EXPECT_EQ(escolhidas.real_de("/home/ana/Backup \xef\xbf\xbd"), std::nullopt);
}

// The same write is tried before and after the pick, so the pick is what makes the difference. The
// cancel in between must neither add a folder nor drop the one already picked, and the sibling
// folder stays refused throughout.
TEST(BackupPickFolder, APickedFolderBecomesABackupFolderAndACancelChangesNothing) {
    PastaTemporaria base;
    fs::create_directory(base / "escolhida");
    fs::create_directory(base / "outra");
    RecordingPlatform plataforma;
    Escolhidas escolhidas{};
    const std::string escolhida = (base / "escolhida").string();
    EXPECT_EQ(backup_write(escolhidas, escolhida, "a.txt", "x", false).mensagem(), "Pasta de backup não encontrada.");

    plataforma.folder_choice = escolhida;
    ASSERT_EQ(backup_pick_folder(plataforma, escolhidas), escolhida);
    plataforma.folder_choice = std::nullopt;
    ASSERT_EQ(backup_pick_folder(plataforma, escolhidas), std::nullopt);
    auto r = backup_write(escolhidas, escolhida, "a.txt", "x", false);
    ASSERT_TRUE(r.ok()) << r.mensagem();
    EXPECT_TRUE(r.valor());
    EXPECT_EQ(backup_write(escolhidas, (base / "outra").string(), "a.txt", "x", false).mensagem(),
              "Pasta de backup não encontrada.");
    // The whole tree is compared, so the refused writes are also shown to have left nothing
    // behind, and the accepted one to have left only its file.
    EXPECT_EQ(arvore(base.caminho()), (std::set<std::string>{"escolhida/", "escolhida/a.txt", "outra/"}));
}

// The list lives in the program's data folder: a new run (a new list read
// from the same file) still knows the folder; the file and the folder it
// made are the user's alone.
TEST(PastasEscolhidas, APickOutlivesTheRunInAFileOfTheUsersAlone) {
    PastaTemporaria base;
    fs::create_directory(base / "escolhida");
    const std::string dados = (base / "dados/com.orvalis.quadrel").string();
    const std::string arquivo = backup::arquivo_das_pastas(dados);
    EXPECT_EQ(arquivo, dados + "/pastas-de-backup");
    // With the mask cleared, the modes checked below are the ones the code asked for. Under a mask
    // of 077, a file requested as 0666 would end up 0600 and pass by accident.
    const mode_t anterior = ::umask(0);
    {
        // The inner block ends the first list before a second one is built on the same file, as
        // the end of a run would.
        backup::PastasEscolhidas primeira(arquivo);
        primeira.lembrar((base / "escolhida").string());
    }
    ::umask(anterior);
    EXPECT_EQ(modo(arquivo), mode_t{0600});
    EXPECT_EQ(modo(dados), mode_t{0700});
    // The parent folder did not exist either, so every level the list had to create must be closed
    // to others, not just the last.
    EXPECT_EQ(modo(base / "dados"), mode_t{0700});

    backup::PastasEscolhidas segunda(arquivo);
    // Each remembered folder is a pair: the path as it was picked and the real path it resolved
    // to. Looking up the first yields the second.
    EXPECT_EQ(segunda.real_de((base / "escolhida").string()), fs::canonical(base / "escolhida").string());
    auto r = backup_write(segunda, (base / "escolhida").string(), "depois.txt", "x", false);
    ASSERT_TRUE(r.ok()) << r.mensagem();
    EXPECT_EQ(ler(base / "escolhida/depois.txt"), "x");
    // Only the list's own file, no temporary file beside it.
    EXPECT_EQ(arvore(dados), (std::set<std::string>{"pastas-de-backup"}));
}

TEST(PastasEscolhidas, OnlyTheMostRecentPicksAreKept) {
    PastaTemporaria base;
    const std::string arquivo = backup::arquivo_das_pastas((base / "dados").string());
    // Five more than the limit, so p0 to p4 must be pushed out whatever the limit is.
    const std::size_t quantas = backup::MAXIMO_PASTAS_LEMBRADAS + 5;
    {
        backup::PastasEscolhidas escolhidas(arquivo);
        for (std::size_t i = 0; i < quantas; ++i) {
            fs::create_directory(base / ("p" + std::to_string(i)));
            escolhidas.lembrar((base / ("p" + std::to_string(i))).string());
        }
        // Picked again: the most recent once more, kept once.
        escolhidas.lembrar((base / "p5").string());
    }
    backup::PastasEscolhidas depois(arquivo);
    for (std::size_t i = 0; i < quantas; ++i) {
        // The difference quantas - MAXIMO_PASTAS_LEMBRADAS is 5, so this keeps p5 and everything
        // after it. Before it was picked again, p5 was the oldest folder still held.
        const bool mantida = i == 5 || i > quantas - backup::MAXIMO_PASTAS_LEMBRADAS;
        EXPECT_EQ(depois.real_de((base / ("p" + std::to_string(i))).string()).has_value(), mantida) << i;
    }
    auto conteudo = ler(arquivo);
    ASSERT_TRUE(conteudo);
    auto lidas = backup::interpretar_pastas(*conteudo);
    ASSERT_TRUE(lidas);
    EXPECT_EQ(lidas->size(), backup::MAXIMO_PASTAS_LEMBRADAS);
    // The newest pick is stored last. Finding p5 here shows that the repeated pick moved it from
    // the oldest place to the newest.
    EXPECT_EQ(lidas->back().devolvida, (base / "p5").string());
}

// A damaged, foreign or missing file remembers nothing, and a later pick
// writes a good one again.
TEST(PastasEscolhidas, ADamagedFileRemembersNothing) {
    PastaTemporaria base;
    fs::create_directory(base / "pasta");
    const std::string pasta = (base / "pasta").string();
    // The good form is a header followed by two paths per folder, each ended by a NUL. Most of the
    // damaged samples are cut from it or built on its header.
    const std::string bom = backup::serializar_pastas({{pasta, pasta}});
    std::string muitas = backup::serializar_pastas({});
    // The loop runs to the limit inclusive, giving one pair more than allowed. Each pair is well
    // formed, so the count alone is what must refuse it.
    for (std::size_t i = 0; i <= backup::MAXIMO_PASTAS_LEMBRADAS; ++i) muitas += pasta + '\0' + pasta + '\0';
    // Contents are std::string because NUL bytes are part of the format. The last sample passes
    // its length, 11, since construction from a plain literal would stop at the first NUL.
    const struct {
        const char* quem;
        std::optional<std::string> conteudo;  // nullopt: no file at all
    } casos[] = {
        {"no file", std::nullopt},
        {"empty", ""},
        {"another header", "quadrel pastas de backup 2\n" + pasta + '\0' + pasta + '\0'},
        {"cut short", bom.substr(0, bom.size() - 1)},
        {"one path of the pair", bom.substr(0, bom.find('\0') + 1)},
        {"an empty path", backup::serializar_pastas({}) + pasta + '\0' + '\0'},
        {"too many folders", muitas},
        {"a path too long", backup::serializar_pastas({{std::string(5000, 'a'), pasta}})},
        {"random bytes", std::string("\x89PNG\r\n\x1a\n\0\0\0", 11)},
    };
    for (const auto& caso : casos) {
        const std::string arquivo = backup::arquivo_das_pastas((base / "dados").string());
        // The previous case ended by saving a good list in this folder, so it has to go before the
        // next one starts.
        fs::remove_all(base / "dados");
        if (caso.conteudo) gravar(arquivo, *caso.conteudo);
        if (caso.conteudo) {
            EXPECT_EQ(backup::interpretar_pastas(*caso.conteudo), std::nullopt) << caso.quem;
        }
        // Three steps per case: the damaged file yields nothing, a pick then works in memory, and
        // a second list reads that pick back from disk, which shows that the bad content was
        // replaced.
        backup::PastasEscolhidas escolhidas(arquivo);
        EXPECT_EQ(escolhidas.real_de(pasta), std::nullopt) << caso.quem;
        escolhidas.lembrar(pasta);
        EXPECT_TRUE(escolhidas.real_de(pasta)) << caso.quem;
        backup::PastasEscolhidas seguinte(arquivo);
        EXPECT_TRUE(seguinte.real_de(pasta)) << caso.quem;
    }
    // The good form reads back as written.
    auto lidas = backup::interpretar_pastas(bom);
    ASSERT_TRUE(lidas);
    ASSERT_EQ(lidas->size(), 1u);
    EXPECT_EQ(lidas->front().devolvida, pasta);
}

// A data folder that cannot be made keeps the pick for this run.
TEST(PastasEscolhidas, AListThatCannotBeSavedStillHoldsForTheRun) {
    PastaTemporaria base;
    fs::create_directory(base / "pasta");
    // A regular file stands where the data folder's parent should be, so the folder can't be
    // created. Remembering a pick must then neither throw nor touch that file, which is checked at
    // the end.
    gravar(base / "arquivo", "x");
    backup::PastasEscolhidas escolhidas(backup::arquivo_das_pastas((base / "arquivo/dados").string()));
    escolhidas.lembrar((base / "pasta").string());
    EXPECT_TRUE(escolhidas.real_de((base / "pasta").string()));
    EXPECT_EQ(ler(base / "arquivo"), "x");
}

// Remembers three picks: a plain folder, a link to "real", and a regular file, which must never
// open as a folder. The folder "nunca" exists but is never picked.
class BackupOpenFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // The working directory belongs to the whole process, so it is saved here and restored in
        // TearDown; otherwise later tests would run inside this temporary folder.
        anterior_ = fs::current_path();
        fs::create_directory(base / "pasta");
        fs::create_directory(base / "real");
        fs::create_directory(base / "nunca");
        gravar(base / "arquivo", "x");
        fs::create_directory_symlink(base / "real", base / "atalho");
        // From here the relative name "pasta" leads to a picked folder, so its refusal below is
        // about the form of the path and not about a missing folder.
        fs::current_path(base.caminho());
        escolhidas.lembrar((base / "pasta").string());
        escolhidas.lembrar((base / "atalho").string());
        escolhidas.lembrar((base / "arquivo").string());
    }
    void TearDown() override { fs::current_path(anterior_); }

    PastaTemporaria base;
    RecordingPlatform plataforma;
    Escolhidas escolhidas{};

private:
    fs::path anterior_;
};

TEST_F(BackupOpenFolder, OpensAPickedFolderByItsRealPath) {
    const std::string pasta = fs::canonical(base / "pasta").string();
    const std::string real = fs::canonical(base / "real").string();
    // A trailing slash and a link are both accepted spellings, but the platform receives the
    // canonical path each time: "pasta" twice, then "real" for the link.
    for (const std::string& root : {(base / "pasta").string(), (base / "pasta").string() + "/",
                                    (base / "atalho").string()}) {
        auto s = backup_open_folder(plataforma, escolhidas, root);
        EXPECT_TRUE(s.ok()) << root << ": " << s.mensagem();
    }
    EXPECT_EQ(plataforma.opened_folders, (std::vector<std::string>{pasta, pasta, real}));
}

TEST_F(BackupOpenFolder, AnyOtherFolderIsNotFoundAndNothingIsOpened) {
    // The link picked earlier now leads elsewhere: the picked folder is gone.
    fs::remove(base / "atalho");
    // The link's own name is still on the list and it leads to an existing folder, so checking the
    // name or mere existence would let it through. What it resolves to now must match what it
    // resolved to when picked.
    fs::create_directory_symlink(base / "nunca", base / "atalho");
    fs::rename(base / "real", base / "movida");
    // The length 7 keeps the NUL and the "x" after "pasta"; code that went through a C string
    // would see only "pasta". The list also tries the parent of a picked folder and the root.
    for (const std::string& root :
         {std::string(""), (base / "nada").string(), std::string("pasta"), std::string("./pasta/"), std::string("."),
          (base / "nunca").string(), base.str(), (base / "arquivo").string(), std::string("arquivo"),
          (base / "atalho").string(), std::string("pasta\0x", 7), std::string("/")}) {
        auto s = backup_open_folder(plataforma, escolhidas, root);
        ASSERT_FALSE(s.ok()) << root;
        EXPECT_EQ(s.mensagem(), "Pasta de backup não encontrada.") << root;
    }
    // An empty log means that each refusal came before the platform was called.
    EXPECT_TRUE(plataforma.log->snapshot().empty());
}

// The failure is injected under the call's name. The log still shows one attempt with the
// canonical path, so the error comes from the platform and not from the folder check.
TEST_F(BackupOpenFolder, TheFileManagersErrorTextPassesThrough) {
    plataforma.failures["open_folder"] = "Nenhum aplicativo registrado para pastas";
    auto s = backup_open_folder(plataforma, escolhidas, (base / "pasta").string());
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.mensagem(), "Nenhum aplicativo registrado para pastas");
    EXPECT_EQ(plataforma.log->snapshot(), (Log{"open_folder " + fs::canonical(base / "pasta").string()}));
}

}  // namespace
}  // namespace quadrel::testing
