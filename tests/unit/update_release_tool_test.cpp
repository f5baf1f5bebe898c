// The release tool's output, served as it is, is what the update client
// installs: the manifest form, the URL and the signature agree with it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "support/update_rig.h"
#include "update/assinatura_minisign.h"
#include "update/chave_minisign.h"

namespace quadrel::testing {
namespace {

using Log = std::vector<std::string>;
using namespace std::string_view_literals;

class ReleaseTool : public ::testing::Test {
protected:
    int run(const std::string& version, const std::string& extra = "") {
        const std::string command = std::string("/usr/bin/python3 ") + QUADREL_RELEASE_TOOL + " --executable " +
                                    program + " --version '" + version + "' --secret-key " + rig.keys.secret_file +
                                    " --output " + output + " --base-url " +
                                    rig.server.url("/desktop/packages") + " " + extra + " </dev/null >/dev/null 2>&1";
        return std::system(command.c_str());
    }
    // Serves the output folder the way the reference service does.
    void serve_output(const std::string& package_name) {
        rig.server.serve(MANIFEST_PATH, read_bytes(output + "/latest.json"));
        rig.server.serve("/desktop/packages/" + package_name, read_bytes(output + "/" + package_name));
    }

    UpdateRig rig;
    std::string program = rig.folder / "built-program";
    std::string output = rig.folder / "updates";
    // Built as 0.1.12: the version mark every build carries, as the tool reads it.
    std::vector<std::uint8_t> built = bytes_of("\x7f" "ELF the freshly built program\0orvalis-quadrel-version:0.1.12\0"sv);
    void SetUp() override { write_bytes(program, built); }

    // A Windows installer as the build makes it: the program inside is
    // compressed, and the version resource names the version in UTF-16.
    static std::vector<std::uint8_t> installer_naming(std::string_view version) {
        auto utf16 = [](std::string_view text) {
            std::string wide;
            for (char c : text) wide += std::string{c, '\0'};
            return wide;
        };
        return bytes_of("MZ\x90 compressed program ... " + utf16(std::string("ProductVersion") + '\0') +
                        utf16(version) + std::string("\0\0 more resources", 17));
    }
    std::string installer = rig.folder / "built-setup.exe";
};

TEST_F(ReleaseTool, ItsManifestAndPackageAreInstalledByTheClient) {
    ASSERT_EQ(run("0.1.12", "--notes 'Correções de rede'"), 0);
    const std::string target = std::string(alvo_desta_compilacao());
    const std::string package_name = "orvalis-quadrel-0.1.12-" + target;

    auto manifest = nlohmann::json::parse(read_bytes(output + "/latest.json"));
    EXPECT_EQ(manifest["version"], "0.1.12");
    EXPECT_EQ(manifest["notes"], "Correções de rede");
    EXPECT_TRUE(std::regex_match(manifest["pub_date"].get<std::string>(),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")))
        << manifest["pub_date"];
    const auto& entry = manifest["platforms"][target];
    EXPECT_EQ(entry["url"], rig.server.url("/desktop/packages/" + package_name));
    const std::string signature = signature_text(entry["signature"].get<std::string>());
    EXPECT_NE(signature.find("trusted comment: version:0.1.12 file:" + package_name + "\n"), std::string::npos)
        << signature;
    EXPECT_EQ(read_bytes(output + "/" + package_name), built);

    serve_output(package_name);
    verificar_atualizacoes(rig.fx.app, INTERVALO_ATUALIZACAO, rig.dependencies(0));
    EXPECT_EQ(rig.fx.log(), (Log{shown("0.1.12"), progress(100), "restart"}));
    EXPECT_EQ(read_bytes(rig.executable), built);
}

TEST_F(ReleaseTool, RefusesWhatTheClientWouldRefuseAndWritesNothing) {
    for (const char* version : {"0.1", "v0.1.12", "0.1.012", "0.1.12-"}) EXPECT_NE(run(version), 0) << version;
    EXPECT_NE(run("0.1.12", "--package-name ../escape"), 0);
    EXPECT_FALSE(std::filesystem::exists(output + "/latest.json"));
}

// A build that missed its version bump would install, restart as the old
// version and be offered again: the tool reads the version from the file.
TEST_F(ReleaseTool, RefusesAProgramBuiltAsAnotherVersionOrWithoutOne) {
    const std::vector<std::pair<std::string, std::string_view>> cases = {
        {"built as 0.1.11", "\x7f" "ELF\0orvalis-quadrel-version:0.1.11\0"sv},
        {"no version mark", "\x7f" "ELF a program of something else\n"sv},
        {"two different marks", "\0orvalis-quadrel-version:0.1.12\0orvalis-quadrel-version:0.1.11\0"sv},
    };
    for (const auto& [name, content] : cases) {
        write_bytes(program, bytes_of(content));
        EXPECT_NE(run("0.1.12"), 0) << name;
        EXPECT_FALSE(std::filesystem::exists(output + "/latest.json")) << name;
    }
}

// One release for both systems: the Windows entry names the signed installer,
// which the key the hosts carry verifies, byte for byte as built.
TEST_F(ReleaseTool, ListsTheSignedWindowsInstallerBesideTheExecutable) {
    const auto setup = installer_naming("0.1.12");
    write_bytes(installer, setup);
    ASSERT_EQ(run("0.1.12", "--installer " + installer), 0);
    const std::string target = std::string(alvo_desta_compilacao());
    const std::string installer_name = "orvalis-quadrel-0.1.12-windows-x86_64-setup.exe";

    auto manifest = nlohmann::json::parse(read_bytes(output + "/latest.json"));
    ASSERT_EQ(manifest["platforms"].size(), 2u) << manifest.dump();
    EXPECT_EQ(manifest["platforms"][target]["url"], rig.server.url("/desktop/packages/orvalis-quadrel-0.1.12-" + target));
    const auto& windows = manifest["platforms"]["windows-x86_64"];
    EXPECT_EQ(windows["url"], rig.server.url("/desktop/packages/" + installer_name));
    EXPECT_EQ(read_bytes(output + "/" + installer_name), setup);

    auto key = ler_chave_minisign(rig.keys.public_base64());
    ASSERT_TRUE(key) << key.mensagem();
    auto signature = ler_assinatura_minisign(windows["signature"].get<std::string>());
    ASSERT_TRUE(signature) << signature.mensagem();
    EXPECT_EQ(signature.valor().comentario_confiavel, "version:0.1.12 file:" + installer_name);
    EXPECT_TRUE(verificar_assinatura(key.valor(), signature.valor(), setup));
    auto tampered = setup;
    tampered[tampered.size() / 2] ^= 1;
    EXPECT_FALSE(verificar_assinatura(key.valor(), signature.valor(), tampered));

    // The executable's entry is still what the client installs.
    serve_output("orvalis-quadrel-0.1.12-" + target);
    verificar_atualizacoes(rig.fx.app, INTERVALO_ATUALIZACAO, rig.dependencies(0));
    EXPECT_EQ(read_bytes(rig.executable), built);
}

TEST_F(ReleaseTool, PublishesAWindowsInstallerAlone) {
    write_bytes(installer, installer_naming("0.1.12"));
    const std::string command = std::string("/usr/bin/python3 ") + QUADREL_RELEASE_TOOL + " --installer " + installer +
                                " --version 0.1.12 --secret-key " + rig.keys.secret_file + " --output " + output +
                                " --base-url http://localhost:3001/desktop/packages </dev/null >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    auto manifest = nlohmann::json::parse(read_bytes(output + "/latest.json"));
    ASSERT_EQ(manifest["platforms"].size(), 1u) << manifest.dump();
    EXPECT_EQ(manifest["platforms"]["windows-x86_64"]["url"],
              "http://localhost:3001/desktop/packages/orvalis-quadrel-0.1.12-windows-x86_64-setup.exe");
}

TEST_F(ReleaseTool, RefusesAnInstallerOfAnotherVersionOrWithoutOne) {
    const std::vector<std::pair<std::string, std::vector<std::uint8_t>>> cases = {
        {"names 0.1.11", installer_naming("0.1.11")},
        {"names no version", bytes_of("MZ an installer of something else")},
        {"not a Windows program", bytes_of("\x7f" "ELF\0orvalis-quadrel-version:0.1.12\0"sv)},
    };
    for (const auto& [name, content] : cases) {
        write_bytes(installer, content);
        EXPECT_NE(run("0.1.12", "--installer " + installer), 0) << name;
        EXPECT_FALSE(std::filesystem::exists(output + "/latest.json")) << name;
    }
    write_bytes(installer, installer_naming("0.1.12"));
    for (const char* extra : {"--target windows-x86_64", "--installer-name ../escape.exe",
                              "--installer-name orvalis-quadrel-0.1.12-x --package-name orvalis-quadrel-0.1.12-x"}) {
        EXPECT_NE(run("0.1.12", "--installer " + installer + " " + extra), 0) << extra;
        EXPECT_FALSE(std::filesystem::exists(output + "/latest.json")) << extra;
    }
}

}  // namespace
}  // namespace quadrel::testing
