// Installing a package over the executable, and the page command that
// installs what the background check kept in Pronta.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>

#include "bridge/despachante.h"
#include "support/recording_reply.h"
#include "support/unprivileged.h"
#include "support/update_rig.h"
#include "update/instalacao.h"
#include "update/instalar_pronta.h"

namespace quadrel::testing {
namespace {

using Log = std::vector<std::string>;
// The expected wording is taken from the system for the same error number, so the tests carry no
// error text of their own.
std::string system_text(int error) { return std::system_category().message(error); }

// Shares one UpdateRig per test: a folder with an installed program, signed packages, and an
// application whose platform records calls instead of making them. The helpers put a package into
// Pronta, close a folder to writing, or go through the page command.
class Installation : public ::testing::Test {
protected:
    // The permission bits do not hold back root, so tests that use this run the installation
    // through as_unprivileged.
    void make_read_only(const std::string& folder) {
        ::chmod(rig.folder.path().c_str(), 0755);  // reachable by the unprivileged user
        ::chmod(folder.c_str(), 0555);
    }
    // Fills Pronta directly, with no download. The signature goes in as it was made, so a test
    // that changes the bytes beforehand keeps a package that no longer matches it.
    void keep(const SignedPackage& package, const std::string& version = "0.1.12") {
        rig.fx.app->pronta().substituir({{version, rig.package_url(version), package.signature}, package.bytes});
    }
    RecordingReply::Answer command() {
        auto reply = std::make_shared<RecordingReply>();
        platform::PageCall call{"instalar_atualizacao", "{}", "main",
                                {platform::PageOrigin::Kind::Remote, "http://localhost:3001/"}, reply};
        EXPECT_TRUE(despachar(rig.fx.app, call));
        auto answer = reply->wait(std::chrono::seconds(0));
        EXPECT_TRUE(answer) << "the failures answer at once, inside the dispatcher";
        // A missing answer is turned into a successful one, so that callers expecting a failure do
        // not pass by accident.
        return answer.value_or(RecordingReply::Answer{true, "no answer"});
    }

    UpdateRig rig;
};

TEST_F(Installation, TheNewProgramReplacesTheOldOneByRenameWithNothingLeftBeside) {
    // What the running program holds open keeps reading the old file: the
    // new one takes over the name, it is not written into the old file.
    int running = ::open(rig.executable.c_str(), O_RDONLY);
    ASSERT_GE(running, 0);
    const auto package = bytes_of("new program, quite a bit longer than the old one\n");
    Status s = substituir_executavel(rig.executable, package);
    ASSERT_TRUE(s) << s.mensagem();

    EXPECT_EQ(read_bytes(rig.executable), package);
    struct stat st {};
    ASSERT_EQ(::stat(rig.executable.c_str(), &st), 0);
    // The mask keeps the permission bits and drops the file type; the new file has to be
    // executable, as the program is started from it.
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    // The folder holds the program's name alone, so no temporary file was left.
    EXPECT_EQ(names_in(rig.install_folder), Log{"orvalis-quadrel"});
    char old[64] = {};
    ssize_t n = ::pread(running, old, sizeof old, 0);
    ::close(running);
    // A failed pread gives -1, which becomes 0 here: the comparison then fails on an empty vector
    // and no range is built backwards.
    EXPECT_EQ(std::vector<std::uint8_t>(old, old + std::max<ssize_t>(n, 0)), OLD_PROGRAM);
}

TEST_F(Installation, AFolderTheUserCannotWriteIsAnErrorWithTheSystemsText) {
    make_read_only(rig.install_folder);
    Status s = as_unprivileged([&] { return substituir_executavel(rig.executable, bytes_of("new")); });
    ASSERT_FALSE(s);
    EXPECT_NE(s.mensagem().find(system_text(EACCES)), std::string::npos) << s.mensagem();
    // The message names the folder as well as the reason.
    EXPECT_NE(s.mensagem().find(rig.install_folder), std::string::npos) << s.mensagem();
    EXPECT_EQ(read_bytes(rig.executable), OLD_PROGRAM);
    EXPECT_EQ(names_in(rig.install_folder), Log{"orvalis-quadrel"});
}

TEST_F(Installation, AWriteThatFailsHalfwayLeavesTheOldProgramAndNoTemporaryFile) {
    // The file-size limit makes the write stop partway with EFBIG.
    struct sigaction ignore {}, previous {};
    // Going over the file-size limit raises SIGXFSZ, which ends the process by default. Ignored,
    // the signal lets the write return EFBIG, and that is the failure wanted here.
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &previous);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // Only the soft limit is lowered, so it can be raised again without privileges. Of the 4096
    // bytes, at most 100 fit.
    small.rlim_cur = 100;
    ::setrlimit(RLIMIT_FSIZE, &small);
    Status s = substituir_executavel(rig.executable, std::vector<std::uint8_t>(4096, 'x'));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::sigaction(SIGXFSZ, &previous, nullptr);

    // The assertions wait until limit and signal handler are restored: both belong to the whole
    // process, and an ASSERT that fails returns at once.
    ASSERT_FALSE(s);
    EXPECT_NE(s.mensagem().find(system_text(EFBIG)), std::string::npos) << s.mensagem();
    EXPECT_EQ(read_bytes(rig.executable), OLD_PROGRAM);
    EXPECT_EQ(names_in(rig.install_folder), Log{"orvalis-quadrel"});
}

TEST_F(Installation, AMissingFolderIsAnError) {
    Status s = substituir_executavel(rig.folder / "gone/orvalis-quadrel", bytes_of("new"));
    ASSERT_FALSE(s);
    EXPECT_NE(s.mensagem().find(system_text(ENOENT)), std::string::npos) << s.mensagem();
}

TEST_F(Installation, TheRunningExecutableIsFound) {
    auto path = caminho_do_executavel_em_uso();
    ASSERT_TRUE(path) << path.mensagem();
    // Compares the files and not their paths, so another spelling of the same file is accepted.
    EXPECT_TRUE(std::filesystem::equivalent(path.valor(), "/proc/self/exe"));
}

TEST_F(Installation, KeptPackagesAreVerifiedAgainBeforeAnythingIsWritten) {
    SignedPackage package = rig.make_package(500);
    package.bytes[100] ^= 0x04;  // changed in memory since the download
    keep(package);
    Status s = instalar_atualizacao_pronta(*rig.fx.app, rig.options());
    // One flipped bit in byte 100 is enough. The checks below show that the refusal comes before
    // any write and before a restart.
    EXPECT_EQ(s.mensagem(), "A assinatura da atualização não confere.");
    EXPECT_EQ(read_bytes(rig.executable), OLD_PROGRAM);
    EXPECT_EQ(names_in(rig.install_folder), Log{"orvalis-quadrel"});
    EXPECT_TRUE(rig.fx.log().empty());
}

TEST_F(Installation, AKeptUpdateIsInstalledAndTheProgramRestarted) {
    SignedPackage package = rig.make_package(500);
    keep(package);
    Status s = instalar_atualizacao_pronta(*rig.fx.app, rig.options());
    EXPECT_TRUE(s) << s.mensagem();
    EXPECT_EQ(read_bytes(rig.executable), package.bytes);
    // The restart is only recorded by the platform; a real one would replace the test program.
    EXPECT_EQ(rig.fx.log(), Log{"restart"});
    EXPECT_FALSE(rig.fx.app->pronta().ocupada());
}

TEST_F(Installation, ARestartThatFailsAnswersWithItsText) {
    // The failure is planted in the platform, and its text has to reach the caller unchanged, with
    // nothing put before it.
    rig.fx.platform->failures["restart"] = "Não foi possível reiniciar o programa: Permission denied";
    keep(rig.make_package(500));
    Status s = instalar_atualizacao_pronta(*rig.fx.app, rig.options());
    EXPECT_EQ(s.mensagem(), "Não foi possível reiniciar o programa: Permission denied");
}

TEST_F(Installation, AFailedInstallationEmptiesProntaSoTheNextCallFindsNothing) {
    EXPECT_EQ(instalar_atualizacao_pronta(*rig.fx.app, rig.options()).mensagem(), "Nenhuma atualização baixada.");

    keep(rig.make_package(500));
    make_read_only(rig.install_folder);
    Status first = as_unprivileged([&] { return instalar_atualizacao_pronta(*rig.fx.app, rig.options()); });
    ASSERT_FALSE(first);
    EXPECT_NE(first.mensagem().find(system_text(EACCES)), std::string::npos) << first.mensagem();
    // A package that could not be installed is not kept for another try: the second call gives the
    // same answer as when nothing was ever downloaded.
    EXPECT_FALSE(rig.fx.app->pronta().ocupada());
    EXPECT_EQ(instalar_atualizacao_pronta(*rig.fx.app, rig.options()).mensagem(), "Nenhuma atualização baixada.");
    EXPECT_EQ(read_bytes(rig.executable), OLD_PROGRAM);
    EXPECT_EQ(names_in(rig.install_folder), Log{"orvalis-quadrel"});
    EXPECT_TRUE(rig.fx.log().empty());
}

TEST_F(Installation, AnUpdateKeptByTheBackgroundPassInstallsWhenThePageAsks) {
    rig.publish("0.1.11", rig.make_package(10));
    SignedPackage package = rig.make_package(2000);
    // 0.1.12 is published from the callback, while the pass is running, so the package kept at the
    // end is the one that appeared after the start.
    auto deps = rig.dependencies(1, [&](int) { rig.publish("0.1.12", package); });
    verificar_atualizacoes(rig.fx.app, INTERVALO_ATUALIZACAO, deps);
    ASSERT_TRUE(rig.fx.app->pronta().ocupada());

    Status s = instalar_atualizacao_pronta(*rig.fx.app, rig.options());
    EXPECT_TRUE(s) << s.mensagem();
    EXPECT_EQ(read_bytes(rig.executable), package.bytes);
    // The whole path in order: the check's probe, the notice to the page, and the restart once the
    // page has asked for the installation.
    EXPECT_EQ(rig.fx.log(), (Log{"probe", ready("0.1.12"), "restart"}));
}

// Through the page command itself. Its installation targets the running
// executable (this test program), so only failures that stop before any
// write are taken this way, and as an unprivileged user: should the check
// ever let the package through, the build folder refuses it.
TEST_F(Installation, ThePageCommandAnswersWithTheFailureAndThenWithNothingDownloaded) {
    auto empty = command();
    EXPECT_FALSE(empty.ok);
    EXPECT_EQ(empty.text, "Nenhuma atualização baixada.");

    SignedPackage package = rig.make_package(500);
    package.bytes.back() ^= 0x01;
    // The last byte was changed after signing, so the command stops at the signature check.
    keep(package);
    auto failed = as_unprivileged([&] { return command(); });
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.text, "A assinatura da atualização não confere.");

    // The refused package has left Pronta as well, so a failed check empties it just as a failed
    // write does.
    auto again = command();
    EXPECT_FALSE(again.ok);
    EXPECT_EQ(again.text, "Nenhuma atualização baixada.");
    EXPECT_TRUE(rig.fx.log().empty());
}

}  // namespace
}  // namespace quadrel::testing
