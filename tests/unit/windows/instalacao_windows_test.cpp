// Installing an update on Windows: the verified package is an installer,
// written whole to a new file in the temporary folder, started in passive
// mode, and the program ends with status 0. The "installer" is a small
// program built beside this one that writes down how it was started; as a
// package it carries a signature minisign made when the tests were built.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/recording_platform.h"
#include "support/temp_folder.h"
#include "support/update_rig.h"
#include "system/win32/util/texto_erro_sistema.h"
#include "update/instalacao.h"
#include "update/instalar_pronta.h"

namespace quadrel::testing {
namespace {

using Log = std::vector<std::string>;

std::filesystem::path beside_this_program(const std::string& name) {
    wchar_t self[MAX_PATH * 4];
    const DWORD n = ::GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
    return std::filesystem::path(std::wstring(self, n)).parent_path() / name;
}

// Polls a condition until it holds or the limit passes; true when it held.
template <class Condition>
bool wait_until(Condition condition, std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::string text_of(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class InstalacaoWindows : public ::testing::Test {
protected:
    Status install(std::span<const std::uint8_t> package, std::string folder) {
        OpcoesAtualizador options;
        options.pasta_instalador = std::move(folder);
        return aplicar_pacote(platform, {"0.1.12", "http://127.0.0.1/pacote", "assinatura"}, package, options);
    }

    RecordingPlatform platform;
    TempFolder temp;
    const std::vector<std::uint8_t> installer = read_bytes(beside_this_program("installer_stand_in.exe").string());
};

TEST_F(InstalacaoWindows, TheInstallerIsWrittenWholeStartedPassiveAndTheProgramEnds) {
    Status s = install(installer, temp.path().string());
    ASSERT_TRUE(s) << s.mensagem();
    EXPECT_EQ(platform.log->snapshot(), Log{"exit 0"});
    EXPECT_EQ(platform.exit_code, 0);

    const auto report = temp.path() / "started.txt";
    ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(report); })) << "the installer never ran";
    const std::string started = text_of(report);
    EXPECT_EQ(started.substr(0, started.find("cwd ")), "arg /passive\n");
    EXPECT_NE(started.find("version 0.1.12\n"), std::string::npos) << started;
    const std::size_t cwd = started.find("cwd ") + 4;
    EXPECT_TRUE(std::filesystem::equivalent(started.substr(cwd, started.find('\n', cwd) - cwd), temp.path()))
        << started;

    const Log names = names_in(temp.path().string());
    ASSERT_EQ(names.size(), 2u) << ::testing::PrintToString(names);
    EXPECT_EQ(names[1], "started.txt");
    const std::string& written = names[0];
    EXPECT_TRUE(written.starts_with("quadrel-atualizacao-") && written.ends_with(".exe")) << written;
    EXPECT_EQ(written.size(), std::string("quadrel-atualizacao-.exe").size() + 16) << written;
    EXPECT_EQ(read_bytes(temp / written), installer);

    // The installer has ended once its file can go; the folder is removed
    // after the test, which a running program would keep from happening.
    EXPECT_TRUE(wait_until([&] { return ::DeleteFileW((temp.path() / written).c_str()) != 0; }));
}

TEST_F(InstalacaoWindows, EachInstallationWritesANewFileAndNeverReusesOne) {
    ASSERT_TRUE(install(installer, temp.path().string()));
    ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(temp.path() / "started.txt"); }));
    std::filesystem::remove(temp.path() / "started.txt");
    ASSERT_TRUE(install(installer, temp.path().string()));
    ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(temp.path() / "started.txt"); }));
    Log installers = names_in(temp.path().string());
    std::erase(installers, "started.txt");
    EXPECT_EQ(installers.size(), 2u) << ::testing::PrintToString(installers);
    for (const std::string& name : installers)
        EXPECT_TRUE(wait_until([&] { return ::DeleteFileW((temp.path() / name).c_str()) != 0; }));
}

// Every installer ends up running from the folder it was written to, so
// nothing could delete it then: a later start does. Only names the program
// makes go; one still open stays for the start after.
TEST_F(InstalacaoWindows, InstallersEarlierUpdatesLeftAreDeletedAndNothingElse) {
    ASSERT_TRUE(install(installer, temp.path().string()));
    ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(temp.path() / "started.txt"); }));
    const Log others = {"quadrel-atualizacao-0123456789ABCDEF.exe", "quadrel-atualizacao-0123.exe",
                        "quadrel-atualizacao-0123456789abcdef.exe.txt", "outro-programa.exe"};
    for (const std::string& name : others) write_bytes(temp / name, bytes_of("x"));
    // What the installer wrote down stays as well.
    Log kept = others;
    kept.push_back("started.txt");
    const std::string held = "quadrel-atualizacao-00000000000000ff.exe";
    write_bytes(temp / held, bytes_of("x"));
    const HANDLE open = ::CreateFileW((temp.path() / held).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(open, INVALID_HANDLE_VALUE);

    OpcoesAtualizador options;
    options.pasta_instalador = temp.path().string();
    Log with_held = kept;
    with_held.push_back(held);
    std::sort(with_held.begin(), with_held.end());
    // The installer the update started may still be running a moment.
    EXPECT_TRUE(wait_until([&] {
        apagar_instaladores_deixados(options);
        return names_in(temp.path().string()) == with_held;
    })) << ::testing::PrintToString(names_in(temp.path().string()));

    ::CloseHandle(open);
    apagar_instaladores_deixados(options);
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(names_in(temp.path().string()), kept);
}

// A folder that cannot take the installer: nothing is written or started and
// the program keeps running; the page is told why in the system's words.
TEST_F(InstalacaoWindows, AFolderThatCannotTakeTheInstallerIsAnErrorAndNothingStarts) {
    write_bytes(temp / "a-file", bytes_of("x"));
    const std::string folders[] = {temp / "missing", temp / "a-file"};
    for (const std::string& folder : folders) {
        Status s = install(installer, folder);
        ASSERT_FALSE(s) << folder;
        EXPECT_TRUE(s.mensagem().starts_with("Não foi possível gravar o instalador da atualização em " + folder + ": "))
            << s.mensagem();
        EXPECT_TRUE(s.mensagem().find(texto_erro_sistema(ERROR_PATH_NOT_FOUND)) != std::string::npos ||
                    s.mensagem().find(texto_erro_sistema(ERROR_DIRECTORY)) != std::string::npos)
            << s.mensagem();
    }
    EXPECT_TRUE(platform.log->snapshot().empty());
    EXPECT_FALSE(platform.exit_code);
    EXPECT_EQ(names_in(temp.path().string()), Log{"a-file"});
}

TEST_F(InstalacaoWindows, APackageThatIsNoProgramIsNotLeftBehindAndTheProgramKeepsRunning) {
    Status s = install(bytes_of("not a program at all"), temp.path().string());
    ASSERT_FALSE(s);
    EXPECT_TRUE(s.mensagem().starts_with("Não foi possível iniciar o instalador da atualização: ")) << s.mensagem();
    EXPECT_TRUE(platform.log->snapshot().empty());
    EXPECT_TRUE(names_in(temp.path().string()).empty());
}

TEST_F(InstalacaoWindows, TheRunningExecutableIsThisProgram) {
    auto path = caminho_do_executavel_em_uso();
    ASSERT_TRUE(path) << path.mensagem();
    EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::u8path(path.valor()),
                                            beside_this_program("quadrel_unit_tests.exe")));
}

// The update task and the page's command, from the manifest to the started
// installer, with the signature checked on the way.
class InstalacaoWindowsCompleta : public ::testing::Test {
protected:
    // What the started installer wrote down, once it has ended; every
    // installer file it left is removed.
    std::string started() {
        const auto report = std::filesystem::path(rig.installer_folder) / "started.txt";
        if (!wait_until([&] { return std::filesystem::exists(report); })) return "(the installer never ran)";
        const std::string text = text_of(report);
        std::filesystem::remove(report);
        for (const std::string& name : names_in(rig.installer_folder))
            EXPECT_TRUE(wait_until(
                [&] { return ::DeleteFileW((std::filesystem::path(rig.installer_folder) / name).c_str()) != 0; }));
        return text;
    }

    UpdateRig rig;
    const std::vector<std::uint8_t> installer = read_bytes(beside_this_program("installer_stand_in.exe").string());
};

TEST_F(InstalacaoWindowsCompleta, TheStartUpCheckInstallsANewerVersionAndTheProgramEnds) {
    rig.publish("0.1.12", rig.make_package(installer));
    verificar_atualizacoes(rig.fx.app, INTERVALO_ATUALIZACAO, rig.dependencies(0));

    // The installer is too large to arrive in one piece: the percentages go
    // up to 100, then the program ends.
    const Log log = rig.fx.log();
    ASSERT_GE(log.size(), 3u) << ::testing::PrintToString(log);
    EXPECT_EQ(log.front(), shown("0.1.12"));
    EXPECT_EQ(log[log.size() - 2], progress(100));
    EXPECT_EQ(log.back(), "exit 0");
    int last = -1;
    for (std::size_t i = 1; i + 1 < log.size(); ++i) {
        const std::string prefix = progress(0).substr(0, progress(0).size() - 2);
        ASSERT_TRUE(log[i].starts_with(prefix)) << log[i];
        const int percent = std::stoi(log[i].substr(prefix.size()));
        EXPECT_GE(percent, last) << log[i];
        last = percent;
    }
    const std::string how = started();
    EXPECT_TRUE(how.starts_with("arg /passive\ncwd ")) << how;
    EXPECT_NE(how.find("version 0.1.12\n"), std::string::npos) << how;
    EXPECT_EQ(read_bytes(rig.executable), OLD_PROGRAM) << "the installer's job, once this program has ended";
}

TEST_F(InstalacaoWindowsCompleta, AKeptUpdateIsVerifiedAgainThenItsInstallerStarted) {
    const SignedPackage package = rig.make_package(installer);
    SignedPackage changed = package;
    changed.bytes[changed.bytes.size() / 2] ^= 0x01;  // changed in memory since the download
    rig.fx.app->pronta().substituir({{"0.1.12", rig.package_url("0.1.12"), changed.signature}, changed.bytes});
    Status refused = instalar_atualizacao_pronta(*rig.fx.app, rig.options());
    EXPECT_EQ(refused.mensagem(), "A assinatura da atualização não confere.");
    EXPECT_TRUE(names_in(rig.installer_folder).empty());
    EXPECT_TRUE(rig.fx.log().empty());

    rig.fx.app->pronta().substituir({{"0.1.12", rig.package_url("0.1.12"), package.signature}, package.bytes});
    Status s = instalar_atualizacao_pronta(*rig.fx.app, rig.options());
    ASSERT_TRUE(s) << s.mensagem();
    EXPECT_EQ(rig.fx.log(), Log{"exit 0"});
    EXPECT_FALSE(rig.fx.app->pronta().ocupada());
    EXPECT_TRUE(started().starts_with("arg /passive\n"));
}

}  // namespace
}  // namespace quadrel::testing
