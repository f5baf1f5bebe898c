// The update task's installations on Linux: the new program replaces the
// executable and the program restarts, telling the new start which version
// it was installed as.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/update_rig.h"
#include "update/verificar_atualizacoes.h"

namespace quadrel::testing {
namespace {

using Log = std::vector<std::string>;

mode_t mode_of(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

class StartUpInstall : public StartUpPhase {};

TEST_F(StartUpInstall, NewerVersionIsShownDownloadedWithProgressInstalledAndRestarted) {
    SignedPackage package = rig.make_package(1000);
    rig.publish("0.1.12", package, rig.paced({400, 400, 200}));
    run_start_up_only();
    EXPECT_EQ(rig.fx.log(), (Log{shown("0.1.12"), progress(40), progress(80), progress(100), "restart"}));
    EXPECT_EQ(read_bytes(rig.executable), package.bytes);
    EXPECT_EQ(mode_of(rig.executable), 0755u);
    EXPECT_EQ(names_in(rig.install_folder), Log{"orvalis-quadrel"});
    // The new start learns which version it was installed as.
    EXPECT_EQ(rig.fx.platform->restart_environment,
              (platform::Platform::Environment{{"QUADREL_VERSAO_INSTALADA", "0.1.12"}}));
}

// A package whose program is not the version its manifest names: after the
// restart the same offer comes back. It is not installed again this run;
// a version beyond it is.
TEST_F(StartUpInstall, AVersionThatDidNotTakeIsNotInstalledAgainButANewerOneIs) {
    rig.fx.app->reter_versao("0.1.12");
    rig.publish("0.1.12", rig.make_package(1000));
    run_start_up_only();
    EXPECT_EQ(rig.fx.log(), Log{"probe"});
    EXPECT_EQ(rig.server.requests("/desktop/packages/quadrel-0.1.12"), 0);
    expect_nothing_installed();

    rig.fx.platform->log->clear();
    SignedPackage newer = rig.make_package(500, "0.1.13");
    rig.publish("0.1.13", newer);
    run_start_up_only();
    EXPECT_EQ(rig.fx.log(), (Log{shown("0.1.13"), progress(100), "restart"}));
    EXPECT_EQ(read_bytes(rig.executable), newer.bytes);
}

TEST_F(StartUpInstall, PercentagesAreIntegerQuotientsAndMayRepeat) {
    // 3 bytes of 1000 is 0 %; 1 more byte is still 0 %.
    SignedPackage package = rig.make_package(1000);
    rig.publish("0.1.12", package, rig.paced({3, 1, 996}));
    run_start_up_only();
    EXPECT_EQ(rig.fx.log(), (Log{shown("0.1.12"), progress(0), progress(0), progress(100), "restart"}));
}

TEST_F(StartUpInstall, WithoutContentLengthThePageGetsNoProgressButTheUpdateIsInstalled) {
    SignedPackage package = rig.make_package(1000);
    rig.publish("0.1.12", package, Delivery{{400, 400, 200}, false, {}});
    run_start_up_only();
    EXPECT_EQ(rig.fx.log(), (Log{shown("0.1.12"), "restart"}));
    EXPECT_EQ(read_bytes(rig.executable), package.bytes);
}

TEST_F(StartUpInstall, ARestartThatFailsIsAFailedInstallation) {
    rig.fx.platform->failures["restart"] = "Não foi possível reiniciar o programa: Permission denied";
    SignedPackage package = rig.make_package(1000);
    rig.publish("0.1.12", package);
    run_start_up_only();
    EXPECT_EQ(rig.fx.log(), (Log{shown("0.1.12"), progress(100), "restart", progress_failed(), "probe"}));
}

TEST_F(StartUpInstall, HookCallsWithoutAMainWindowAreSkippedAndTheTaskGoesOn) {
    rig.fx.platform->remove_window("main");
    SignedPackage package = rig.make_package(1000);
    rig.publish("0.1.12", package);
    run_start_up_only();
    EXPECT_EQ(rig.fx.log(), Log{"restart"});
    EXPECT_EQ(read_bytes(rig.executable), package.bytes);
}

}  // namespace
}  // namespace quadrel::testing
