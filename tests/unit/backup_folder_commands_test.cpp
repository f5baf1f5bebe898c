// backup_pick_folder and backup_open_folder against the recording platform,
// on real folders.
#include <gtest/gtest.h>

#include "../backup/support/backup_fixture.h"
#include "backup/backup_commands.h"
#include "support/recording_platform.h"

namespace quadrel::testing {
namespace {

using Log = std::vector<std::string>;

TEST(BackupPickFolder, AsksWithTheTitleAndReturnsTheAnswerAsIs) {
    RecordingPlatform plataforma;
    plataforma.folder_choice = "/home/ana/Backup \xef\xbf\xbd";
    EXPECT_EQ(backup_pick_folder(plataforma), "/home/ana/Backup \xef\xbf\xbd");
    plataforma.folder_choice = std::nullopt;  // cancelled
    EXPECT_EQ(backup_pick_folder(plataforma), std::nullopt);
    // Two equal entries: the cancelled call asked with the same title, and gave nullopt only
    // because the dialog did.
    EXPECT_EQ(plataforma.log->snapshot(), (Log{"pick_folder Pasta do backup local", "pick_folder Pasta do backup local"}));
}

class BackupOpenFolder : public ::testing::Test {
protected:
    void SetUp() override {
        anterior_ = fs::current_path();
        fs::create_directory(base / "pasta");
        gravar(base / "arquivo", "x");
        fs::create_directory_symlink(base / "pasta", base / "atalho");
        // Entered last, so that names such as "pasta" and "./pasta/" resolve inside base. The
        // current directory belongs to the whole process, hence the copy saved first.
        fs::current_path(base.caminho());
    }
    // Runs before the members are destroyed, so the process has already left base when that
    // folder's object goes away.
    void TearDown() override { fs::current_path(anterior_); }

    PastaTemporaria base;
    RecordingPlatform plataforma;

private:
    fs::path anterior_;
};

TEST_F(BackupOpenFolder, OpensAnExistingFolderExactlyAsGiven) {
    // Relative paths are accepted here and handed on unchanged.
    const std::string roots[] = {(base / "pasta").string(), (base / "pasta").string() + "/", "pasta", "./pasta/",
                                 (base / "atalho").string(), "."};
    for (const auto& root : roots) {
        auto s = backup_open_folder(plataforma, root);
        EXPECT_TRUE(s.ok()) << root << ": " << s.mensagem();
    }
    // Compares order and spelling: the trailing slash stays, "." is not made absolute and the link
    // is not replaced by its target.
    EXPECT_EQ(plataforma.opened_folders, std::vector<std::string>(std::begin(roots), std::end(roots)));
}

TEST_F(BackupOpenFolder, AnythingButAFolderIsNotFoundAndNothingIsOpened) {
    // The last root is seven bytes with a NUL after "pasta". Read as a C string it would name the
    // existing folder, so its refusal shows that the whole string is judged.
    for (const std::string& root : {std::string(""), (base / "nada").string(), std::string("nada"),
                                   (base / "arquivo").string(), std::string("arquivo"),
                                   std::string("pasta\0x", 7)}) {
        auto s = backup_open_folder(plataforma, root);
        ASSERT_FALSE(s.ok()) << root;
        EXPECT_EQ(s.mensagem(), "Pasta de backup não encontrada.") << root;
    }
    // An empty log means the platform was not even asked, so the refusal comes from the command
    // itself.
    EXPECT_TRUE(plataforma.log->snapshot().empty());
}

TEST_F(BackupOpenFolder, TheFileManagersErrorTextPassesThrough) {
    plataforma.failures["open_folder"] = "Nenhum aplicativo registrado para pastas";
    auto s = backup_open_folder(plataforma, "pasta");
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.mensagem(), "Nenhum aplicativo registrado para pastas");
    // The logged call shows that "pasta" passed the folder check and that the message came from
    // the platform.
    EXPECT_EQ(plataforma.log->snapshot(), (Log{"open_folder pasta"}));
}

}  // namespace
}  // namespace quadrel::testing
