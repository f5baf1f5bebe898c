// Updates are for per-user installs only: a program in a folder the user
// cannot write (put there by the package manager) never checks, never
// downloads, and has nothing to install when the page asks. Nor does a
// program a package installed, whoever runs it: root may write its folder.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/unprivileged.h"
#include "support/update_rig.h"
#include "update/instalar_pronta.h"
#include "util/copia_do_pacote.h"
#include "util/pasta_gravavel.h"

namespace quadrel::testing {
namespace {

using Log = std::vector<std::string>;

TEST(PastaGravavel, TheFolderOfAPath) {
    const std::pair<const char*, const char*> cases[] = {
        {"/usr/bin/orvalis-quadrel", "/usr/bin"},
        {"/orvalis-quadrel", "/"},
        {"orvalis-quadrel", "."},
        {"bin/orvalis-quadrel", "bin"},
    };
    for (const auto& [path, folder] : cases) EXPECT_EQ(pasta_de(path), folder) << path;
}

TEST(PastaGravavel, OnlyAFolderTheUserMayWriteInto) {
    TempFolder folder;
    const std::string own = folder / "own", locked = folder / "locked";
    std::filesystem::create_directory(own);
    std::filesystem::create_directory(locked);
    ::chmod(folder.path().c_str(), 0755);  // reachable by the unprivileged user
    ::chmod(own.c_str(), 0777);
    ::chmod(locked.c_str(), 0555);
    const std::pair<std::string, bool> cases[] = {
        {own, true},
        {locked, false},
        {folder / "missing", false},
        {"/proc/self/fd/999999", false},
    };
    for (const auto& [path, writable] : cases) {
        const std::string& folder_path = path;  // a lambda of this compiler cannot take the binding itself
        EXPECT_EQ(as_unprivileged([&] { return pasta_gravavel(folder_path); }), writable) << path;
    }
}

// dpkg's database as it is on disk: one <package>.list per package, one
// path a line, folders included.
TEST(CopiaDoPacote, AProgramAPackageListsIsThePackages) {
    TempFolder info;
    write_bytes(info / "quadrel.list", bytes_of(std::string_view("/.\n/usr\n/usr/bin\n/usr/bin/orvalis-quadrel\n")));
    write_bytes(info / "coreutils.list", bytes_of(std::string_view("/.\n/bin\n/bin/ls\n")));
    write_bytes(info / "other.md5sums", bytes_of(std::string_view("0123  opt/quadrel/orvalis-quadrel\n/opt/q/x\n")));
    const std::pair<const char*, bool> cases[] = {
        {"/usr/bin/orvalis-quadrel", true},
        {"/usr/bin/ls", true},  // merged /usr: dpkg lists /bin/ls
        {"/usr/bin", true},
        {"/usr/local/bin/orvalis-quadrel", false},
        {"/usr/bin/orvalis-quadrel-next", false},
        {"/opt/q/x", false},  // only the .list files are file lists
        {"usr/bin/orvalis-quadrel", false},
        {"", false},
    };
    for (const auto& [path, listed] : cases) EXPECT_EQ(listado_em_pacote(path, info.path()), listed) << path;
    EXPECT_FALSE(listado_em_pacote("/usr/bin/orvalis-quadrel", info / "missing"));
}

// The program these tests run is no package build, and a copy under the
// home folder is never looked up in the package database.
TEST(CopiaDoPacote, ATestBuildUnderTheHomeFolderIsAPerUserCopy) {
    EXPECT_FALSE(compilado_para_pacote());
    const char* home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    EXPECT_FALSE(copia_do_gestor_de_pacotes(std::string(home) + "/.local/bin/orvalis-quadrel"));
}

class InstalledByThePackageManager : public ::testing::Test {
protected:
    void SetUp() override {
        rig.publish("0.1.12", package);
        ::chmod(rig.folder.path().c_str(), 0755);
        ::chmod(rig.install_folder.c_str(), 0555);
    }
    UpdateRig rig;
    SignedPackage package = rig.make_package(1000);
};

TEST_F(InstalledByThePackageManager, NoCheckNoDownloadTheProbeAtOnceAndNothingToInstall) {
    int waits = 0;
    DependenciasVerificacao deps = rig.dependencies(3);
    auto counted = deps.esperar;
    deps.esperar = [&](std::chrono::milliseconds interval) {
        ++waits;
        return counted(interval);
    };
    as_unprivileged([&] {
        verificar_atualizacoes(rig.fx.app, INTERVALO_ATUALIZACAO, deps);
        return 0;
    });

    EXPECT_EQ(rig.fx.log(), Log{"probe"});
    EXPECT_EQ(waits, 0) << "the background phase does nothing either";
    EXPECT_EQ(rig.server.requests(MANIFEST_PATH), 0);
    EXPECT_EQ(rig.server.requests("/desktop/packages/quadrel-0.1.12"), 0);
    EXPECT_FALSE(rig.fx.app->pronta().ocupada());
    Status s = as_unprivileged([&] { return instalar_atualizacao_pronta(*rig.fx.app, rig.options()); });
    EXPECT_EQ(s.mensagem(), "Nenhuma atualização baixada.");
    EXPECT_EQ(read_bytes(rig.executable), OLD_PROGRAM);
    EXPECT_EQ(names_in(rig.install_folder), Log{"orvalis-quadrel"});
}

TEST_F(InstalledByThePackageManager, TheSameInstallMadeWritableUpdatesItself) {
    // The rule, not something else about the rig, is what stopped the update.
    ::chmod(rig.install_folder.c_str(), 0777);
    as_unprivileged([&] {
        verificar_atualizacoes(rig.fx.app, INTERVALO_ATUALIZACAO, rig.dependencies(0));
        return 0;
    });
    EXPECT_EQ(rig.fx.log(), (Log{shown("0.1.12"), progress(100), "restart"}));
    EXPECT_EQ(read_bytes(rig.executable), package.bytes);
}

}  // namespace
}  // namespace quadrel::testing
