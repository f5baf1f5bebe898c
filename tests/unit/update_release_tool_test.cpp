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

// Each test drives the tool as a separate process through the shell and judges it by its exit
// status, by what it leaves in the output folder and, where the text matters, by what it printed.
// SetUp writes a good 0.1.12 program first; no installer is written, so a test that passes one
// must write it beforehand.
class ReleaseTool : public ::testing::Test {
protected:
    // Returns the status std::system gives, which is 0 only when the tool succeeded, so tests
    // compare with 0 and not with an exact exit code. The extra text goes to the shell as it
    // stands and may hold several options with their own quotes. Input comes from /dev/null, so
    // the tool cannot sit waiting for an answer.
    int run(const std::string& version, const std::string& extra = "") {
        const std::string command = std::string("/usr/bin/python3 ") + QUADREL_RELEASE_TOOL + " --executable " +
                                    program + " --version '" + version + "' --secret-key " + rig.keys.secret_file +
                                    " --output " + output + " --base-url " +
                                    rig.server.url("/desktop/packages") + " " + extra + " </dev/null >/dev/null 2>&1";
        return std::system(command.c_str());
    }
    // Serves the output folder the way the reference service does.
    void serve_output(const std::string& package_name) {
        // Both files are read here, so this must follow a run that succeeded. The package path has
        // to match the base URL passed by run, or the URL in the manifest would lead nowhere.
        rig.server.serve(MANIFEST_PATH, read_bytes(output + "/latest.json"));
        rig.server.serve("/desktop/packages/" + package_name, read_bytes(output + "/" + package_name));
    }

    // Like run, but with the installer in place of the executable and with both output streams
    // kept in the said file. The shell empties that file at each start, so it holds the last such
    // run alone.
    int run_installer(const std::string& version, const std::string& extra = "") {
        const std::string command = std::string("/usr/bin/python3 ") + QUADREL_RELEASE_TOOL + " --installer " +
                                    installer + " --version '" + version + "' --secret-key " + rig.keys.secret_file +
                                    " --output " + output + " --base-url " + rig.server.url("/desktop/packages") +
                                    " " + extra + " </dev/null >" + said + " 2>&1";
        return std::system(command.c_str());
    }
    // Reads the manifest anew on each call, so a value taken before another run stays as it was. A
    // missing or malformed manifest throws, which fails the test.
    nlohmann::json published() const { return nlohmann::json::parse(read_bytes(output + "/latest.json")); }
    // Means something only after a command that sent its output to the said file; run throws its
    // output away and leaves that file as it was.
    std::string what_it_said() const {
        auto bytes = read_bytes(said);
        return {bytes.begin(), bytes.end()};
    }

    // Members are initialized in the order they are declared, and the paths, the key mark and the
    // built program below all draw on the rig, so it has to come first.
    UpdateRig rig;
    std::string program = rig.folder / "built-program";
    std::string output = rig.folder / "updates";
    std::string said = rig.folder / "said.txt";
    // The marks every build carries, as the tool reads them: the version and
    // the update key it was built with.
    std::string key_mark = std::string("\0orvalis-quadrel-update-key:"sv) + rig.keys.public_base64() + '\0';
    // Makes the smallest content the tool takes for a program: a header, the version mark closed
    // by a zero byte, then the key mark. For 0.1.11 the bytes after the header text are a zero,
    // the mark with 0.1.11, a zero, and the key mark with its own leading zero.
    std::vector<std::uint8_t> built_as(std::string_view version) const {
        // The literal is split after \x7f because E is a hexadecimal digit and would be read as
        // part of the escape. The sv suffix keeps the text beyond the embedded zero byte, where a
        // plain C string would end.
        return bytes_of(std::string("\x7f" "ELF the freshly built program\0orvalis-quadrel-version:"sv) +
                        std::string(version) + '\0' + key_mark);
    }
    // Built from key_mark, so it must stay declared after it. Tests compare the installed and
    // published files with these bytes.
    std::vector<std::uint8_t> built = built_as("0.1.12");
    void SetUp() override { write_bytes(program, built); }

    // A Windows installer as the build makes it: the program inside is
    // compressed, and the version resource names the version and the
    // program's update key in UTF-16.
    static std::string utf16(std::string_view text) {
        std::string wide;
        // Puts a zero byte after each character, which is little-endian UTF-16 for ASCII text
        // only: \"0.1\" becomes 30 00 2E 00 31 00. The braces matter, since parentheses would ask
        // for c copies of the zero byte.
        for (char c : text) wide += std::string{c, '\0'};
        return wide;
    }
    // An empty key stands for the rig's own, so a test names a key only when it wants the wrong
    // one.
    std::vector<std::uint8_t> installer_naming(std::string_view version, std::string key = "") const {
        if (key.empty()) key = rig.keys.public_base64();
        // The strings with zero bytes carry explicit lengths, or they would end at the first zero.
        // The two zeros after each value are its UTF-16 terminator, and 17 is those two plus the
        // 15 characters of \" more resources\".
        return bytes_of("MZ\x90 compressed program ... " + utf16(std::string("ProductVersion") + '\0') +
                        utf16(version) + std::string("\0\0", 2) + utf16(std::string("UpdateKey") + '\0') +
                        utf16(key) + std::string("\0\0 more resources", 17));
    }
    std::string installer = rig.folder / "built-setup.exe";
};

// Follows one release from the tool to the replaced executable, with the tool's files served
// unchanged.
TEST_F(ReleaseTool, ItsManifestAndPackageAreInstalledByTheClient) {
    ASSERT_EQ(run("0.1.12", "--notes 'Correções de rede'"), 0);
    // The manifest is keyed by platform and the client looks for the one it was compiled for, so
    // the name is asked of the client's code and not written out.
    const std::string target = std::string(alvo_desta_compilacao());
    const std::string package_name = "orvalis-quadrel-0.1.12-" + target;

    auto manifest = nlohmann::json::parse(read_bytes(output + "/latest.json"));
    EXPECT_EQ(manifest["version"], "0.1.12");
    EXPECT_EQ(manifest["notes"], "Correções de rede");
    // The whole string must match: seconds without a fraction, and Z for UTC.
    EXPECT_TRUE(std::regex_match(manifest["pub_date"].get<std::string>(),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")))
        << manifest["pub_date"];
    const auto& entry = manifest["platforms"][target];
    EXPECT_EQ(entry["url"], rig.server.url("/desktop/packages/" + package_name));
    const std::string signature = signature_text(entry["signature"].get<std::string>());
    // The newline is part of the search, so a longer file name that merely begins with the package
    // name would not pass.
    EXPECT_NE(signature.find("trusted comment: version:0.1.12 file:" + package_name + "\n"), std::string::npos)
        << signature;
    EXPECT_EQ(read_bytes(output + "/" + package_name), built);

    serve_output(package_name);
    verificar_atualizacoes(rig.fx.app, INTERVALO_ATUALIZACAO, rig.dependencies(0));
    // The whole log is compared, so an extra notice, a missing step or another order fails as
    // well.
    EXPECT_EQ(rig.fx.log(), (Log{shown("0.1.12"), progress(100), "restart"}));
    EXPECT_EQ(read_bytes(rig.executable), built);
}

TEST_F(ReleaseTool, RefusesWhatTheClientWouldRefuseAndWritesNothing) {
    // In turn: two numbers where three are needed, a letter in front, a leading zero in the last
    // number, and a hyphen with nothing after it.
    for (const char* version : {"0.1", "v0.1.12", "0.1.012", "0.1.12-"}) EXPECT_NE(run(version), 0) << version;
    // This name would put the package outside the output folder.
    EXPECT_NE(run("0.1.12", "--package-name ../escape"), 0);
    EXPECT_FALSE(std::filesystem::exists(output + "/latest.json"));
}

// A build that missed its version bump would install, restart as the old
// version and be offered again: the tool reads the version from the file.
TEST_F(ReleaseTool, RefusesAProgramBuiltAsAnotherVersionOrWithoutOne) {
    // The views keep their zero bytes through the sv suffix and point at literals, which outlive
    // the loop. In the case with two marks the first one matches the requested version, so a tool
    // that stopped at the first would accept it.
    const std::vector<std::pair<std::string, std::string_view>> cases = {
        {"built as 0.1.11", "\x7f" "ELF\0orvalis-quadrel-version:0.1.11\0"sv},
        {"no version mark", "\x7f" "ELF a program of something else\n"sv},
        {"two different marks", "\0orvalis-quadrel-version:0.1.12\0orvalis-quadrel-version:0.1.11\0"sv},
        {"no update key", "\x7f" "ELF\0orvalis-quadrel-version:0.1.12\0"sv},
    };
    for (const auto& [name, content] : cases) {
        // The key mark is added to every case but the one about the missing key, so the others are
        // not refused merely for lacking a key.
        write_bytes(program, bytes_of(std::string(content) + (name == "no update key" ? "" : key_mark)));
        EXPECT_NE(run("0.1.12"), 0) << name;
        EXPECT_FALSE(std::filesystem::exists(output + "/latest.json")) << name;
    }
}

// One release for both systems: the Windows entry names the signed installer,
// which the key the hosts carry verifies, byte for byte as built.
TEST_F(ReleaseTool, ListsTheSignedWindowsInstallerBesideTheExecutable) {
    const auto setup = installer_naming("0.1.12");
    write_bytes(installer, setup);
    // The extra option puts the installer in the same run as the executable, so a single manifest
    // must list both.
    ASSERT_EQ(run("0.1.12", "--installer " + installer), 0);
    const std::string target = std::string(alvo_desta_compilacao());
    const std::string installer_name = "orvalis-quadrel-0.1.12-windows-x86_64-setup.exe";

    auto manifest = nlohmann::json::parse(read_bytes(output + "/latest.json"));
    ASSERT_EQ(manifest["platforms"].size(), 2u) << manifest.dump();
    EXPECT_EQ(manifest["platforms"][target]["url"], rig.server.url("/desktop/packages/orvalis-quadrel-0.1.12-" + target));
    const auto& windows = manifest["platforms"]["windows-x86_64"];
    EXPECT_EQ(windows["url"], rig.server.url("/desktop/packages/" + installer_name));
    EXPECT_EQ(read_bytes(output + "/" + installer_name), setup);

    // The key and the signature are read with the client's own functions, so this checks that the
    // client can use them, not just that the tool is content with its work.
    auto key = ler_chave_minisign(rig.keys.public_base64());
    ASSERT_TRUE(key) << key.mensagem();
    auto signature = ler_assinatura_minisign(windows["signature"].get<std::string>());
    ASSERT_TRUE(signature) << signature.mensagem();
    EXPECT_EQ(signature.valor().comentario_confiavel, "version:0.1.12 file:" + installer_name);
    EXPECT_TRUE(verificar_assinatura(key.valor(), signature.valor(), setup));
    auto tampered = setup;
    // One bit flipped in the middle leaves the length and the header as they were, so only the
    // signature can tell the two apart.
    tampered[tampered.size() / 2] ^= 1;
    EXPECT_FALSE(verificar_assinatura(key.valor(), signature.valor(), tampered));

    // The executable's entry is still what the client installs.
    serve_output("orvalis-quadrel-0.1.12-" + target);
    // Only the manifest and the executable are served, so the client must choose its own
    // platform's entry though the installer stands beside it.
    verificar_atualizacoes(rig.fx.app, INTERVALO_ATUALIZACAO, rig.dependencies(0));
    EXPECT_EQ(read_bytes(rig.executable), built);
}

TEST_F(ReleaseTool, PublishesAWindowsInstallerAlone) {
    write_bytes(installer, installer_naming("0.1.12"));
    // No executable is given at all. The base URL is a fixed one because only the manifest's text
    // is checked and nothing is downloaded.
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
    // The case that is not a Windows program is the good executable, which carries the right
    // version and key, so it has to be refused for its format. The last case names the right
    // version and lacks the key alone.
    const std::vector<std::pair<std::string, std::vector<std::uint8_t>>> cases = {
        {"names 0.1.11", installer_naming("0.1.11")},
        {"names no version", bytes_of("MZ an installer of something else")},
        {"not a Windows program", built},
        {"names no update key", bytes_of("MZ\x90 ... " + utf16(std::string("ProductVersion") + '\0') + utf16("0.1.12") +
                                         std::string("\0\0 more resources", 17))},
    };
    for (const auto& [name, content] : cases) {
        write_bytes(installer, content);
        // The executable in each run is a good one, so the refusal comes from the installer, and
        // the missing manifest shows that a release is published whole or not at all.
        EXPECT_NE(run("0.1.12", "--installer " + installer), 0) << name;
        EXPECT_FALSE(std::filesystem::exists(output + "/latest.json")) << name;
    }
    write_bytes(installer, installer_naming("0.1.12"));
    // With a good installer back in place, the options are at fault: the executable claims the
    // installer's platform, the installer's name leaves the folder, or both files would take the
    // same name.
    for (const char* extra : {"--target windows-x86_64", "--installer-name ../escape.exe",
                              "--installer-name orvalis-quadrel-0.1.12-x --package-name orvalis-quadrel-0.1.12-x"}) {
        EXPECT_NE(run("0.1.12", "--installer " + installer + " " + extra), 0) << extra;
        EXPECT_FALSE(std::filesystem::exists(output + "/latest.json")) << extra;
    }
}

// --- The publisher's mistakes ------------------------------------------------------

// Signed with another key, every host would download the package at every
// start and refuse it: the tool checks the signature with the key the
// program carries, and publishes nothing.
TEST_F(ReleaseTool, RefusesASecretKeyThatIsNotTheProgramsUpdateKey) {
    // The program and the installer both name the rig's key, so the signing key is the one thing
    // that does not fit.
    const MinisignKeys other = MinisignKeys::generate(rig.folder.path().string(), "another");
    write_bytes(installer, installer_naming("0.1.12"));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"the executable", ""},
        {"the installer", "--installer " + installer},
    };
    for (const auto& [name, extra] : cases) {
        const std::string command = std::string("/usr/bin/python3 ") + QUADREL_RELEASE_TOOL + " --executable " +
                                    program + " --version 0.1.12 --secret-key " + other.secret_file + " --output " +
                                    output + " --base-url http://localhost:3001/p " + extra + " </dev/null >" + said +
                                    " 2>&1";
        EXPECT_NE(std::system(command.c_str()), 0) << name;
        // The message is checked too, since a run that failed for some other reason would also
        // return a status other than 0.
        EXPECT_NE(what_it_said().find("is not the secret key of the update key built into"), std::string::npos)
            << what_it_said();
        // The whole folder is checked, not just the manifest, so a package written before the
        // refusal would be noticed.
        EXPECT_EQ(names_in(output), std::vector<std::string>{}) << name << ": nothing published, nothing left over";
    }
    // An installer naming another key is refused though the executable's is right.
    write_bytes(installer, installer_naming("0.1.12", other.public_base64()));
    EXPECT_NE(run_installer("0.1.12", "--executable " + program), 0);
    EXPECT_EQ(names_in(output), std::vector<std::string>{});
    // The right key publishes.
    write_bytes(installer, installer_naming("0.1.12"));
    // The same command as the refused one above, with only the key named in the installer changed,
    // which shows that the key was the cause.
    EXPECT_EQ(run_installer("0.1.12", "--executable " + program), 0) << what_it_said();
}

// Two runs of the same version, one per system, make one manifest that
// offers both; running one again replaces its own entry only.
TEST_F(ReleaseTool, TheSameVersionAgainAddsItsPlatformToTheManifest) {
    const std::string target = std::string(alvo_desta_compilacao());
    ASSERT_EQ(run("0.1.12", "--notes 'Correções'"), 0);
    write_bytes(installer, installer_naming("0.1.12"));
    // This run names neither the executable nor any notes, so both can reach the manifest only
    // from the one already published.
    ASSERT_EQ(run_installer("0.1.12"), 0) << what_it_said();
    EXPECT_NE(what_it_said().find("manifest: 0.1.12 adds windows-x86_64"), std::string::npos) << what_it_said();
    EXPECT_NE(what_it_said().find("manifest: keeps " + target), std::string::npos) << what_it_said();
    auto manifest = published();
    EXPECT_EQ(manifest["version"], "0.1.12");
    EXPECT_EQ(manifest["notes"], "Correções") << "notes given before stay when none are given";
    ASSERT_EQ(manifest["platforms"].size(), 2u) << manifest.dump();
    // A copy, because manifest is assigned again below and a reference into it would no longer
    // show the earlier entry.
    const auto linux_entry = manifest["platforms"][target];

    ASSERT_EQ(run_installer("0.1.12"), 0) << what_it_said();
    EXPECT_NE(what_it_said().find("manifest: 0.1.12 replaces windows-x86_64"), std::string::npos) << what_it_said();
    manifest = published();
    ASSERT_EQ(manifest["platforms"].size(), 2u) << manifest.dump();
    // Compares the entry whole, URL and signature together, so signing the executable again or
    // moving its URL would show.
    EXPECT_EQ(manifest["platforms"][target], linux_entry);

    // The merged manifest's executable entry is still what the client installs.
    serve_output("orvalis-quadrel-0.1.12-" + target);
    verificar_atualizacoes(rig.fx.app, INTERVALO_ATUALIZACAO, rig.dependencies(0));
    EXPECT_EQ(read_bytes(rig.executable), built);
}

// Hosts never go back, so an older build published over a newer one would
// only stop the newer one being offered: refused, the manifest untouched. A
// newer version replaces the manifest and says which platforms it leaves.
TEST_F(ReleaseTool, RefusesAVersionBelowThePublishedOneAndSaysWhatANewerOneDrops) {
    write_bytes(installer, installer_naming("0.1.12"));
    // Publishes both platforms, so that the newer release further down has a Windows entry to
    // drop.
    ASSERT_EQ(run_installer("0.1.12", "--executable " + program), 0) << what_it_said();
    const auto before = read_bytes(output + "/latest.json");
    const auto files_before = names_in(output);
    // A pre-release ranks below its release, so 0.1.12-rc.1 is older than 0.1.12. So is 0.0.99:
    // numbers are compared from the left, and 0 against 1 decides before 99 meets 12.
    for (const char* older : {"0.1.11", "0.1.12-rc.1", "0.0.99"}) {
        // The program is rebuilt to carry the version asked for, or the tool could refuse it for
        // the mismatch and the order of versions would go untested.
        write_bytes(program, built_as(older));
        EXPECT_NE(run(older), 0) << older;
        EXPECT_EQ(read_bytes(output + "/latest.json"), before) << older;
        EXPECT_EQ(names_in(output), files_before) << older;
    }
    write_bytes(program, built_as("0.1.11"));
    // Written out because run discards the output, and here the reason given for the refusal is
    // what matters.
    const std::string command = std::string("/usr/bin/python3 ") + QUADREL_RELEASE_TOOL + " --executable " + program +
                                " --version 0.1.11 --secret-key " + rig.keys.secret_file + " --output " + output +
                                " --base-url http://localhost:3001/p </dev/null >" + said + " 2>&1";
    EXPECT_NE(std::system(command.c_str()), 0);
    EXPECT_NE(what_it_said().find("0.1.12 is already published, which is newer than 0.1.11"), std::string::npos)
        << what_it_said();

    write_bytes(program, built_as("0.1.13"));
    // Passes the executable alone, so the new manifest has one platform and the tool must name the
    // one it leaves out.
    const std::string newer = std::string("/usr/bin/python3 ") + QUADREL_RELEASE_TOOL + " --executable " + program +
                              " --version 0.1.13 --secret-key " + rig.keys.secret_file + " --output " + output +
                              " --base-url http://localhost:3001/p </dev/null >" + said + " 2>&1";
    ASSERT_EQ(std::system(newer.c_str()), 0) << what_it_said();
    EXPECT_NE(what_it_said().find("manifest: 0.1.12 -> 0.1.13"), std::string::npos) << what_it_said();
    EXPECT_NE(what_it_said().find("no longer offers windows-x86_64"), std::string::npos) << what_it_said();
    auto manifest = published();
    EXPECT_EQ(manifest["version"], "0.1.13");
    EXPECT_EQ(manifest["platforms"].size(), 1u) << manifest.dump();
}

TEST_F(ReleaseTool, RefusesToMergeIntoAManifestItCannotRead) {
    // No run has made the folder yet in this test, and the manifest has to be there before the
    // tool starts.
    std::filesystem::create_directories(output);
    // This is valid JSON whose version has only two numbers, a form the tool also refuses on its
    // command line, so being able to parse the file is not enough.
    write_bytes(output + "/latest.json", bytes_of("{\"version\": \"0.1\", \"platforms\": {}}"sv));
    EXPECT_NE(run("0.1.12"), 0);
    // The refused manifest must stay byte for byte, not be replaced by a fresh one.
    EXPECT_EQ(read_bytes(output + "/latest.json"), bytes_of("{\"version\": \"0.1\", \"platforms\": {}}"sv));
}

}  // namespace
}  // namespace quadrel::testing
