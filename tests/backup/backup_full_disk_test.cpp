// A write that meets a full disk: the system's own text, the old file
// intact, no temporary file left. The disk is a small tmpfs mounted in a
// mount namespace of this process's own, so nothing outside sees it.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>

#include <cstring>

#include "backup/backup_commands.h"
#include "support/backup_fixture.h"
#include "support/escolhidas.h"

namespace quadrel::testing {
namespace {

class DiscoCheio : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // A private namespace, so a crash here leaves no mount on the machine.
        if (::unshare(CLONE_NEWNS) != 0)
            impedimento_ = std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno);
        else if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            impedimento_ = std::string("making mounts private: ") + std::strerror(errno);
    }

    void montar(const char* opcoes) {
        if (impedimento_) GTEST_SKIP() << "cannot mount a small disk here: " << *impedimento_;
        if (::mount("quadrel-teste", disco.str().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, opcoes) != 0)
            GTEST_SKIP() << "cannot mount a small disk here: mount tmpfs: " << std::strerror(errno);
        montado_ = true;
    }

    void TearDown() override {
        if (montado_ && ::umount2(disco.str().c_str(), 0) != 0)
            ADD_FAILURE() << "umount failed: " << std::strerror(errno);
    }

    PastaTemporaria disco;

    Escolhidas escolhidas{disco.str()};

private:
    static inline std::optional<std::string> impedimento_;
    bool montado_ = false;
};

TEST_F(DiscoCheio, NoRoomForTheNewVersionKeepsTheOldOne) {
    montar("size=1m,mode=0755");
    if (IsSkipped()) return;
    const std::string velho(600 * 1024, 'v');
    ASSERT_TRUE(backup_write(escolhidas, disco.str(), "dados/arquivo.bin", velho, false).ok());

    // The old and the new version cannot both fit.
    auto r = backup_write(escolhidas, disco.str(), "dados/arquivo.bin", std::string(700 * 1024, 'n'), false);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.mensagem(), std::strerror(ENOSPC));
    EXPECT_EQ(ler(disco / "dados/arquivo.bin"), velho);
    EXPECT_EQ(arvore(disco.caminho()), (std::set<std::string>{"dados/", "dados/arquivo.bin"}))
        << listar(arvore(disco.caminho()));

    // Once there is room again, the next write goes through whole.
    const std::string menor(300 * 1024, 'm');
    r = backup_write(escolhidas, disco.str(), "dados/arquivo.bin", menor, false);
    ASSERT_TRUE(r.ok()) << r.mensagem();
    EXPECT_TRUE(r.valor());
    EXPECT_EQ(ler(disco / "dados/arquivo.bin"), menor);
    EXPECT_EQ(arvore(disco.caminho()), (std::set<std::string>{"dados/", "dados/arquivo.bin"}));
}

TEST_F(DiscoCheio, NoInodesLeftForTheFoldersAnswersTheSystemsText) {
    // The mount's root takes one inode; two more folders fit, not three.
    montar("size=1m,nr_inodes=3,mode=0755");
    if (IsSkipped()) return;
    auto r = backup_write(escolhidas, disco.str(), "a/b/c/arquivo.txt", "x", false);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.mensagem(), std::strerror(ENOSPC));
    for (const auto& nome : arvore(disco.caminho())) EXPECT_EQ(nome.back(), '/') << "only folders may stay: " << nome;
}

}  // namespace
}  // namespace quadrel::testing
