// The manifest as the update client reads it, and what the start-up phase
// makes of manifests it must not act on: no hook, no package fetched,
// nothing installed, the probe started.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "support/system.h"
#include "support/update_rig.h"
#include "update/atualizador.h"
#include "update/manifesto.h"

namespace quadrel::testing {
namespace {

// The other system's target: what this build must not take.
std::string other_target() { return std::string(system_name()) == "windows" ? "linux-x86_64" : "windows-x86_64"; }

using json = nlohmann::json;
using Log = std::vector<std::string>;

// Gives the tests a signature made by the rig and this build's target name, so a manifest can be
// right in everything but the point under test.
class Manifesto : public ::testing::Test {
protected:
    void SetUp() override {
        // A manifest whose signature is malformed is refused outright, so the cases need a
        // well-formed one here; otherwise they would be refused for the signature and prove
        // nothing about their own fault.
        signature = rig.make_package(64).signature;
        target = std::string(alvo_desta_compilacao());
    }
    // One target's object under "platforms". The default URL is accepted by the reader; the scheme
    // cases pass their own and keep the good signature.
    json entry(const std::string& url = "https://quadrel.example/p/1") {
        return {{"url", url}, {"signature", signature}};
    }
    // Takes the platforms as plain json and not as a map, so that a case can also pass an array,
    // which the reader must refuse. A braced list of pairs that begin with a string becomes a JSON
    // object.
    json with_platforms(const std::string& version, json platforms) {
        return {{"version", version}, {"platforms", std::move(platforms)}};
    }

    UpdateRig rig;
    std::string signature;
    std::string target;
};

TEST_F(Manifesto, TheTargetIsNamedAfterTheSystemAndTheBuildsArchitecture) {
#if defined(__x86_64__)
    // MSVC does not define __x86_64__, so a build with it takes the looser check below even on the
    // same architecture.
    EXPECT_EQ(target, std::string(system_name()) + "-x86_64");
#else
    // The hyphen is part of the prefix, so the bare system name without an architecture does not
    // pass.
    EXPECT_TRUE(target.starts_with(std::string(system_name()) + "-"));
#endif
}

TEST_F(Manifesto, BothFormsNameTheVersionUrlAndSignature) {
    // The other target's entry has its own URL and a signature that would not be taken for this
    // target. The read must still succeed, so another system's entry can neither be picked by
    // mistake nor spoil the manifest.
    json other_entry = {{"url", "https://quadrel.example/windows"}, {"signature", "elsewhere"}};
    // The version carries build metadata; the whole text, "+build.7" included, has to come back
    // unchanged.
    json per_target = with_platforms("0.1.12+build.7", {{other_target(), other_entry}, {target, entry()}});
    per_target["notes"] = "Correções";
    per_target["pub_date"] = "2024-05-01T12:00:00Z";
    auto read = ler_manifesto(per_target.dump(), target);
    ASSERT_TRUE(read) << read.mensagem();
    EXPECT_EQ(read.valor().versao, "0.1.12+build.7");
    EXPECT_EQ(read.valor().url, "https://quadrel.example/p/1");
    EXPECT_EQ(read.valor().assinatura, signature);

    // The single form has the URL and signature at the top level and no "platforms". Plain http is
    // accepted as well as https.
    json single = {{"version", "0.1.12"}, {"url", "http://127.0.0.1:3001/p"}, {"signature", signature}};
    auto read_single = ler_manifesto(single.dump(), target);
    ASSERT_TRUE(read_single) << read_single.mensagem();
    EXPECT_EQ(read_single.valor().url, "http://127.0.0.1:3001/p");

    // Optional fields may be null as well as missing.
    single["notes"] = nullptr;
    single["pub_date"] = nullptr;
    EXPECT_TRUE(ler_manifesto(single.dump(), target));
}

TEST_F(Manifesto, MalformedManifestsAreRefused) {
    std::string missing_lines = signature_text(signature);
    missing_lines = missing_lines.substr(0, missing_lines.find("trusted comment:"));
    // Apart from the texts that are not whole JSON, the rows spoil one point of a complete
    // manifest, so a wrong acceptance points at one check. Arrays are spelled json::array because
    // a braced list could be read as an object.
    const std::pair<const char*, std::string> cases[] = {
        {"not JSON", "{\"version\": \"0.1.12\","},
        {"empty", ""},
        {"an array", json::array({with_platforms("0.1.12", {{target, entry()}})}).dump()},
        {"no version", json{{"platforms", {{target, entry()}}}}.dump()},
        {"version not a text", [&] {
             // The lambda is called on the spot. with_platforms takes the version as a text, so
             // the number has to be written over it afterwards.
             json m = with_platforms("0.1.12", {{target, entry()}});
             m["version"] = 12;
             return m.dump();
         }()},
        {"version not semantic", with_platforms("0.1", {{target, entry()}}).dump()},
        {"version with a v", with_platforms("v0.1.12", {{target, entry()}}).dump()},
        {"no entry for this target", with_platforms("0.1.12", {{other_target(), entry()}}).dump()},
        {"platforms not an object", with_platforms("0.1.12", json::array({entry()})).dump()},
        {"entry not an object", with_platforms("0.1.12", {{target, "https://quadrel.example/p"}}).dump()},
        {"no url", with_platforms("0.1.12", {{target, {{"signature", signature}}}}).dump()},
        {"no signature", with_platforms("0.1.12", {{target, {{"url", "https://q.example/p"}}}}).dump()},
        {"url not a text", with_platforms("0.1.12", {{target, {{"url", 1}, {"signature", signature}}}}).dump()},
        {"file url", with_platforms("0.1.12", {{target, entry("file:///etc/passwd")}}).dump()},
        {"ftp url", with_platforms("0.1.12", {{target, entry("ftp://127.0.0.1/p")}}).dump()},
        {"relative url", with_platforms("0.1.12", {{target, entry("/desktop/packages/p")}}).dump()},
        {"signature with lines missing",
         with_platforms("0.1.12", {{target, {{"url", "https://q.example/p"},
                                             {"signature", signature_base64(missing_lines)}}}})
             .dump()},
        {"signature not Base64",
         with_platforms("0.1.12", {{target, {{"url", "https://q.example/p"}, {"signature", "RWQ not base64"}}}})
             .dump()},
        {"single form without signature", json{{"version", "0.1.12"}, {"url", "https://q.example/p"}}.dump()},
        {"notes not a text", [&] {
             json m = with_platforms("0.1.12", {{target, entry()}});
             // An optional field may be missing or null, but one of the wrong type refuses the
             // whole manifest; it is not merely ignored.
             m["notes"] = json::array({"a"});
             return m.dump();
         }()},
        {"pub_date not a text", [&] {
             json m = with_platforms("0.1.12", {{target, entry()}});
             // A number is not converted to a text, even where its digits read like a date.
             m["pub_date"] = 20240501;
             return m.dump();
         }()},
    };
    // EXPECT and not ASSERT, so one accepted row does not hide the rows after it.
    for (const auto& [name, text] : cases) EXPECT_FALSE(ler_manifesto(text, target)) << name;
}

// Each of these offers 0.1.12 in some broken way, or nothing newer; the
// server holds a correctly signed 0.1.12 package all the same.
struct BadManifest {
    // Goes into SCOPED_TRACE, which ties a failure inside the loop to its row.
    std::string name;
    // Changes what the server answers at MANIFEST_PATH. It is a function and not a text because
    // the rows differ in how they answer, and because the background test has to run it in the
    // middle of a check.
    std::function<void()> publish;
};

// Adds a server that holds a package and a list of ways to offer it badly. The start-up and
// background tests go through the same list, so a new row is tried in both phases.
class BadManifests : public Manifesto {
protected:
    void SetUp() override {
        // GoogleTest calls just the overriding SetUp; without this line the inherited signature
        // and target would stay empty.
        Manifesto::SetUp();
        rig.server.serve("/desktop/packages/quadrel-0.1.12", package.bytes);
    }

    // The signature file without the lines at these indexes.
    std::string signature_without(std::initializer_list<std::size_t> dropped) const {
        // The lines by index, as the cases below name them: 0 the untrusted comment, 1 the
        // signature, 2 the trusted comment, 3 the global signature. Dropping {1, 3} leaves the two
        // comments alone.
        std::istringstream lines(signature_text(package.signature));
        std::string kept;
        std::size_t index = 0;
        // The index also rises for dropped lines, so the numbers refer to the lines of the full
        // signature. getline removes the line break, which is why it is added back to what is
        // kept.
        for (std::string line; std::getline(lines, line); ++index)
            if (std::find(dropped.begin(), dropped.end(), index) == dropped.end()) kept += line + "\n";
        // Encoded again, so that the lines are at fault and not the encoding.
        return signature_base64(kept);
    }

    std::vector<BadManifest> cases() {
        // The closure keeps its own copy of the text, because it runs after cases() has returned.
        // It borrows just the fixture, which outlives the test body.
        auto manifest = [this](std::string text) { return [this, text] { rig.server.serve(MANIFEST_PATH, text); }; };
        // Captures by reference, which holds because offering is called while the list is being
        // built and what it returns is manifest's closure with its own copy.
        auto offering = [&](const std::string& version, const std::string& url, const std::string& signature) {
            return manifest(manifest_for(version, url, signature));
        };
        // The fillers are 100u << 20 = 104,857,600 bytes, once with a declared length and once
        // without, so looking at the declared length is not enough. The error page has the good
        // manifest as its content, so the status must decide.
        return {
            {"not JSON", manifest(good.substr(0, good.size() / 2))},
            {"no platform for this target",
             manifest(json{{"version", "0.1.12"},
                           {"platforms", {{other_target(), {{"url", package_url}, {"signature", package.signature}}}}}}
                          .dump())},
            {"not a semantic version", offering("0.1.12.0", package_url, package.signature)},
            {"older", offering("0.1.10", package_url, package.signature)},
            {"file url", offering("0.1.12", "file://" + (rig.folder / "package-1"), package.signature)},
            {"ftp url", offering("0.1.12", "ftp://127.0.0.1/desktop/packages/quadrel-0.1.12", package.signature)},
            {"signature without its trusted comment and global signature",
             offering("0.1.12", package_url, signature_without({2, 3}))},
            {"signature without its global signature", offering("0.1.12", package_url, signature_without({3}))},
            {"signature without its untrusted comment", offering("0.1.12", package_url, signature_without({0}))},
            {"signature of the comment lines only", offering("0.1.12", package_url, signature_without({1, 3}))},
            {"100 MiB with its length declared", [this] { rig.server.serve_filler(MANIFEST_PATH, 100u << 20, true); }},
            {"100 MiB without a length", [this] { rig.server.serve_filler(MANIFEST_PATH, 100u << 20, false); }},
            {"an error page", [this] { rig.server.fail(MANIFEST_PATH, 500, good); }},
        };
    }

    // Looks at the three places where an update would leave a trace: the program's bytes, the
    // folder around it and the application's pronta().
    void expect_nothing_installed() {
        EXPECT_EQ(read_bytes(rig.executable), OLD_PROGRAM);
        // The whole listing is compared, so a download or a backup left beside the program fails
        // too.
        EXPECT_EQ(names_in(rig.install_folder), Log{"orvalis-quadrel"});
        EXPECT_FALSE(rig.fx.app->pronta().ocupada());
    }

    // The inherited rig is built before these members, and they are built in the order written:
    // good uses the two above it. Moving it up would read members not yet constructed.
    SignedPackage package = rig.make_package(1000);
    const std::string package_url = rig.server.url("/desktop/packages/quadrel-0.1.12");
    const std::string good = manifest_for("0.1.12", package_url, package.signature);
};

TEST_F(BadManifests, TheStartUpPhaseActsOnNone) {
    for (const BadManifest& c : cases()) {
        SCOPED_TRACE(c.name);
        // The rows share one rig; without this the exact comparison below would see the entries of
        // the rows before.
        rig.fx.platform->log->clear();
        c.publish();
        verificar_atualizacoes(rig.fx.app, INTERVALO_ATUALIZACAO, rig.dependencies(0));
        // The exact list shows both that the probe was started and that no version or progress was
        // put on the screen.
        EXPECT_EQ(rig.fx.log(), Log{"probe"});
        expect_nothing_installed();
    }
    // Counted over the whole loop, so one fetch in one row is enough to fail. The count of 1 at
    // the end builds on this 0.
    EXPECT_EQ(rig.server.requests("/desktop/packages/quadrel-0.1.12"), 0);

    // The same server with the good manifest is taken: the cases above
    // failed for their own fault and nothing else. (What the installation
    // does then is each system's: verificar_atualizacoes_posix_test, and on Windows,
    // where this package is no installer, windows/instalacao_windows_test.)
    rig.fx.platform->log->clear();
    rig.server.serve(MANIFEST_PATH, good);
    verificar_atualizacoes(rig.fx.app, INTERVALO_ATUALIZACAO, rig.dependencies(0));
    const Log log = rig.fx.log();
    // Must stop the test here: the next line makes a range of the first two entries, which would
    // run past the end of a shorter log.
    ASSERT_GE(log.size(), 2u) << ::testing::PrintToString(log);
    EXPECT_EQ(Log(log.begin(), log.begin() + 2), (Log{shown("0.1.12"), progress(100)}));
    EXPECT_EQ(rig.server.requests("/desktop/packages/quadrel-0.1.12"), 1);
}

TEST_F(BadManifests, TheBackgroundPhaseKeepsNoneAndSaysNothing) {
    for (const BadManifest& c : cases()) {
        SCOPED_TRACE(c.name);
        rig.fx.platform->log->clear();
        // Served again in each round, because the row before left its bad manifest at this path.
        // It offers 0.1.11, which is nothing newer, but names the real package, so taking it by
        // mistake would show in the request count.
        rig.server.serve(MANIFEST_PATH, manifest_for("0.1.11", package_url, package.signature));
        // The bad manifest is published by the function handed to the dependencies, so it takes
        // the first one's place during the run and not before it.
        verificar_atualizacoes(rig.fx.app, INTERVALO_ATUALIZACAO, rig.dependencies(1, [&](int) { c.publish(); }));
        EXPECT_EQ(rig.fx.log(), Log{"probe"});
        expect_nothing_installed();
    }
    EXPECT_EQ(rig.server.requests("/desktop/packages/quadrel-0.1.12"), 0);
}

TEST_F(Manifesto, EndpointsAreTriedInOrderUntilOneAnswers) {
    SignedPackage package = rig.make_package(10);
    rig.publish("0.1.12", package);
    rig.server.fail("/down", 503, "");
    Configuracao config = rig.fx.app->configuracao();
    // The order matters: the failing address comes first, so the second is reached only by going
    // on after a 503.
    config.enderecos_atualizacao = {rig.server.url("/down"), rig.server.url(MANIFEST_PATH)};
    auto updater = Atualizador::criar(config, rig.options());
    ASSERT_TRUE(updater) << updater.mensagem();
    auto found = updater.valor().verificar();
    ASSERT_TRUE(found) << found.mensagem();
    // A successful check can still carry no update, so both the result and its value are tested
    // before the arrow below.
    ASSERT_TRUE(found.valor());
    EXPECT_EQ(found.valor()->versao, "0.1.12");
    // Shows that the first address was really asked, and asked once, before the next was tried.
    EXPECT_EQ(rig.server.requests("/down"), 1);
}

TEST_F(Manifesto, AnUpdaterNeedsAnEndpointAVersionAndAKey) {
    const std::pair<const char*, std::function<void(Configuracao&)>> cases[] = {
        {"no endpoint", [](Configuracao& c) { c.enderecos_atualizacao.clear(); }},
        {"version not semantic", [](Configuracao& c) { c.versao = "0.1"; }},
        {"key unreadable", [](Configuracao& c) { c.chave_publica_atualizacao = "not a key"; }},
    };
    for (const auto& [name, edit] : cases) {
        // A fresh copy for each row, so the edits do not add up.
        Configuracao config = rig.fx.app->configuracao();
        edit(config);
        EXPECT_FALSE(Atualizador::criar(config)) << name;
    }
    // The same configuration without an edit is accepted, so the refusals above come from the
    // edits.
    EXPECT_TRUE(Atualizador::criar(rig.fx.app->configuracao()));
}

}  // namespace
}  // namespace quadrel::testing
