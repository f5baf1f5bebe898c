// Installations that meet the disk as it really is: full, or mounted
// read-only. Each disk is mounted in a mount namespace of this process's own,
// so nothing outside sees it and a crash leaves no mount behind. Needs root
// (CI and the test machines have it); elsewhere the cases report themselves
// skipped.
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "support/update_rig.h"
#include "update/instalar_pronta.h"
#include "util/pasta_gravavel.h"

namespace quadrel::testing {
namespace {

using Log = std::vector<std::string>;

class Mounted : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (::unshare(CLONE_NEWNS) != 0)
            obstacle_ = std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno);
        else if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            obstacle_ = std::string("making mounts private: ") + std::strerror(errno);
    }

    // The rig's install folder becomes a tmpfs with these options, holding
    // an old program of old_size bytes.
    void small_disk(const char* options, std::size_t old_size) {
        if (obstacle_) GTEST_SKIP() << "cannot mount a disk here: " << *obstacle_;
        if (::mount("quadrel-test", rig.install_folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options) != 0)
            GTEST_SKIP() << "cannot mount a disk here: mount tmpfs: " << std::strerror(errno);
        mounts_.push_back(rig.install_folder);
        old_program = std::vector<std::uint8_t>(old_size, 'o');
        write_bytes(rig.executable, old_program);
        ::chmod(rig.executable.c_str(), 0755);
    }

    // The install folder as it is, seen read-only at its own path.
    void read_only_folder() {
        if (obstacle_) GTEST_SKIP() << "cannot mount a disk here: " << *obstacle_;
        if (::mount(rig.install_folder.c_str(), rig.install_folder.c_str(), nullptr, MS_BIND, nullptr) != 0)
            GTEST_SKIP() << "cannot bind mount: " << std::strerror(errno);
        mounts_.push_back(rig.install_folder);
        if (::mount(nullptr, rig.install_folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
            FAIL() << "cannot remount read-only: " << std::strerror(errno);
    }

    void TearDown() override {
        for (auto it = mounts_.rbegin(); it != mounts_.rend(); ++it)
            if (::umount2(it->c_str(), 0) != 0) ADD_FAILURE() << "umount failed: " << std::strerror(errno);
    }

    UpdateRig rig;
    std::vector<std::uint8_t> old_program = OLD_PROGRAM;

private:
    static inline std::optional<std::string> obstacle_;
    std::vector<std::string> mounts_;
};

std::vector<std::uint8_t> large_package(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 13 + 5);
    return bytes;
}

TEST_F(Mounted, AFullDiskAnswersTheInstallWithTheSystemsTextAndKeepsTheProgram) {
    // Old and new cannot both fit: the new file must be complete before the
    // rename, so the old one still takes its room.
    small_disk("size=1m,mode=0755", 600 * 1024);
    if (IsSkipped()) return;
    SignedPackage package = rig.make_package(large_package(700 * 1024));
    rig.fx.app->pronta().substituir({{"0.1.12", rig.package_url("0.1.12"), package.signature}, package.bytes});

    Status s = instalar_atualizacao_pronta(*rig.fx.app, rig.options());
    ASSERT_FALSE(s);
    EXPECT_EQ(s.mensagem(), "Não foi possível instalar a atualização em " + rig.install_folder + ": " +
                                std::system_category().message(ENOSPC) + ".");
    EXPECT_EQ(read_bytes(rig.executable), old_program);
    EXPECT_EQ(names_in(rig.install_folder), Log{"orvalis-quadrel"});
    EXPECT_TRUE(rig.fx.log().empty()) << "no restart";
    EXPECT_FALSE(rig.fx.app->pronta().ocupada());
}

TEST_F(Mounted, AFullDiskAtStartUpIsAFailedUpdateAndTheProbeStarts) {
    small_disk("size=1m,mode=0755", 600 * 1024);
    if (IsSkipped()) return;
    rig.publish("0.1.12", rig.make_package(large_package(700 * 1024)));
    verificar_atualizacoes(rig.fx.app, INTERVALO_ATUALIZACAO, rig.dependencies(0));
    const Log log = rig.fx.log();
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log.front(), shown("0.1.12"));
    EXPECT_EQ(log[log.size() - 3], progress(100));
    EXPECT_EQ((Log{log.end() - 2, log.end()}), (Log{progress_failed(), "probe"}));
    EXPECT_EQ(read_bytes(rig.executable), old_program);
    EXPECT_EQ(names_in(rig.install_folder), Log{"orvalis-quadrel"});
}

TEST_F(Mounted, AReadOnlyMountIsAnInstallOfThePackageManager) {
    rig.publish("0.1.12", rig.make_package(1000));
    read_only_folder();
    if (IsSkipped() || HasFatalFailure()) return;
    // Even root cannot write there, so no identity change is needed.
    EXPECT_FALSE(pasta_gravavel(rig.install_folder));
    verificar_atualizacoes(rig.fx.app, INTERVALO_ATUALIZACAO, rig.dependencies(2));
    EXPECT_EQ(rig.fx.log(), Log{"probe"});
    EXPECT_EQ(rig.server.requests(MANIFEST_PATH), 0);
    EXPECT_EQ(instalar_atualizacao_pronta(*rig.fx.app, rig.options()).mensagem(), "Nenhuma atualização baixada.");
    EXPECT_EQ(read_bytes(rig.executable), OLD_PROGRAM);
}

}  // namespace
}  // namespace quadrel::testing
