// A package is installed only when its signature was made for exactly the
// version and file the manifest announces, and that version is newer than
// the running one (0.1.11 here): the rule as a table, then on both roads of
// the update task and at installation, where it refuses like a signature
// that does not verify.
#include <gtest/gtest.h>

#include "support/update_rig.h"
#include "update/destino_assinado.h"
#include "update/instalar_pronta.h"

namespace quadrel::testing {
namespace {

using Log = std::vector<std::string>;

// Both texts are compared whole with what the update code returns, so a change of wording there
// has to be made here too.
const std::string OTHER_FILE = "A atualização foi assinada para outra versão ou outro arquivo.";
const std::string NOT_NEWER = "A atualização não é mais nova que a versão em uso.";

// Acceptance needs the signed comment to equal, byte for byte, "version:" with the announced
// version, one space, then "file:" with the file name taken from the address. That is why a
// doubled, leading or trailing space, or the same two parts swapped, is refused even though the
// facts in it are right.
TEST(DestinoAssinado, TheTrustedCommentMustNameTheAnnouncedVersionAndFileOfANewerRelease) {
    const VersaoSemantica running = *ler_versao_semantica("0.1.11");
    const std::string url = "http://127.0.0.1:3001/desktop/packages/orvalis-quadrel-0.1.12-linux-x86_64";
    struct Case {
        const char* name;
        std::string comment;
        std::string version;  // announced by the manifest
        std::string url;
        std::string refusal;  // empty: accepted
    };
    // The rows expecting NOT_NEWER carry a comment that fits their own version and address, so age
    // is the one thing left to refuse. 0.1.11-rc.1 is among them because a pre-release ranks below
    // its release in semantic versioning. 0.1.12+build.1 ranks equal to 0.1.12 there, yet its row
    // is refused: the version is matched as text, not by rank.
    const std::vector<Case> cases = {
        {"exact version and file", "version:0.1.12 file:orvalis-quadrel-0.1.12-linux-x86_64", "0.1.12", url, ""},
        {"another version", "version:0.0.1 file:orvalis-quadrel-0.1.12-linux-x86_64", "0.1.12", url, OTHER_FILE},
        {"an older release's own comment", "version:0.0.1 file:orvalis-quadrel-0.0.1-linux-x86_64", "99.0.0",
         "http://127.0.0.1:3001/desktop/packages/orvalis-quadrel-0.0.1-linux-x86_64", OTHER_FILE},
        {"the same version written otherwise", "version:0.1.12+build.1 file:orvalis-quadrel-0.1.12-linux-x86_64",
         "0.1.12", url, OTHER_FILE},
        {"no file part", "version:0.1.12", "0.1.12", url, OTHER_FILE},
        {"another file", "version:0.1.12 file:orvalis-quadrel-0.1.12-windows-x86_64-setup.exe", "0.1.12", url,
         OTHER_FILE},
        {"two spaces", "version:0.1.12  file:orvalis-quadrel-0.1.12-linux-x86_64", "0.1.12", url, OTHER_FILE},
        {"a trailing space", "version:0.1.12 file:orvalis-quadrel-0.1.12-linux-x86_64 ", "0.1.12", url, OTHER_FILE},
        {"a leading space", " version:0.1.12 file:orvalis-quadrel-0.1.12-linux-x86_64", "0.1.12", url, OTHER_FILE},
        {"parts swapped", "file:orvalis-quadrel-0.1.12-linux-x86_64 version:0.1.12", "0.1.12", url, OTHER_FILE},
        {"minisign's default comment", "timestamp:1714564800\tfile:orvalis-quadrel-0.1.12-linux-x86_64", "0.1.12",
         url, OTHER_FILE},
        {"empty", "", "0.1.12", url, OTHER_FILE},
        {"an address without a file name", "version:0.1.12 file:", "0.1.12", "http://127.0.0.1:3001/desktop/",
         OTHER_FILE},
        {"a file name with escapes", "version:0.1.12 file:quadrel 0.1.12.bin", "0.1.12",
         "http://127.0.0.1:3001/desktop/packages/quadrel%200.1.12.bin", ""},
        {"the escaped form signed", "version:0.1.12 file:quadrel%200.1.12.bin", "0.1.12",
         "http://127.0.0.1:3001/desktop/packages/quadrel%200.1.12.bin", OTHER_FILE},
        {"a query after the file name", "version:0.1.12 file:orvalis-quadrel-0.1.12-linux-x86_64", "0.1.12",
         url + "?token=abc", ""},
        {"signed for the running version", "version:0.1.11 file:orvalis-quadrel-0.1.11-linux-x86_64", "0.1.11",
         "http://127.0.0.1:3001/desktop/packages/orvalis-quadrel-0.1.11-linux-x86_64", NOT_NEWER},
        {"signed for an older version", "version:0.1.10 file:orvalis-quadrel-0.1.10-linux-x86_64", "0.1.10",
         "http://127.0.0.1:3001/desktop/packages/orvalis-quadrel-0.1.10-linux-x86_64", NOT_NEWER},
        {"a pre-release of the running version", "version:0.1.11-rc.1 file:q", "0.1.11-rc.1",
         "http://127.0.0.1:3001/q", NOT_NEWER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The third field is where the signature goes. The accepted rows pass with a placeholder
        // in it, so the rule rests on the comment, the version and the address alone.
        const Status s = conferir_destino_assinado(c.comment, {c.version, c.url, "unused"}, running);
        // An accepted row prints the message if it fails. For a refused row a success is turned
        // into the word "accepted", so a wrong acceptance shows up as a plain text difference.
        if (c.refusal.empty())
            EXPECT_TRUE(s) << s.mensagem();
        else
            EXPECT_EQ(s ? std::string("accepted") : s.mensagem(), c.refusal);
    }
}

// Escapes are decoded in the last path segment only after the query and fragment are cut off: %41
// becomes A and %2B becomes +, while the slashes in "?q=/other#/frag" do not start a new segment
// and "p" is the name.
TEST(DestinoAssinado, TheFileNameIsTheLastSegmentOfTheAnnouncedAddress) {
    EXPECT_EQ(nome_do_pacote("https://example.test/a/b/orvalis-quadrel-0.1.12-linux-x86_64"),
              "orvalis-quadrel-0.1.12-linux-x86_64");
    EXPECT_EQ(nome_do_pacote("http://127.0.0.1:1/x%41y%2Bz"), "xAy+z");
    EXPECT_EQ(nome_do_pacote("http://127.0.0.1:1/p?q=/other#/frag"), "p");
    // An empty last segment yields no name instead of an empty one. Otherwise a comment ending in
    // a bare "file:" would match an address that ends in a slash.
    EXPECT_EQ(nome_do_pacote("http://127.0.0.1:1/dir/"), std::nullopt);
    EXPECT_EQ(nome_do_pacote("not a url"), std::nullopt);
}

// A genuinely signed old release (its own comment, version:0.0.1
// file:quadrel-0.0.1) announced as the next version.
class SignedForAnotherRelease : public StartUpPhase {
protected:
    // The fixture builds both packages anew for each test. This one is consistent in itself, so
    // only the comparison with what the manifest announces can expose it.
    SignedPackage rollback = rig.make_package(1000, "0.0.1");
    // The right version, but made for another file than the one announced.
    SignedPackage other_file = rig.sign_as(UpdateRig::pattern(1000), "version:0.1.12 file:another-file");
};

// The refusal comes after the whole download: 1000 bytes sent as 400, 400 and 200 give 40, 80 and
// 100 percent, and only then the failure. "probe" still follows, so a refused update does not stop
// the start-up sequence.
TEST_F(SignedForAnotherRelease, TheStartUpRoadRefusesItLikeABadSignature) {
    for (const SignedPackage* package : {&rollback, &other_file}) {
        // Both packages go through the same rig, so without this the second round would also see
        // the entries of the first.
        rig.fx.platform->log->clear();
        rig.publish("0.1.12", *package, rig.paced({400, 400, 200}));
        run_start_up_only();
        EXPECT_EQ(rig.fx.log(),
                  (Log{shown("0.1.12"), progress(40), progress(80), progress(100), progress_failed(), "probe"}));
        expect_nothing_installed();
    }
}

// The announced address redirects to another origin: what counts is the
// address the manifest names, which the signature must name too.
TEST_F(SignedForAnotherRelease, ARedirectToAnotherOriginChangesNothing) {
    // A second server plays the other origin. It must outlive the requests below, since the first
    // server sends the client on to it.
    UpdateServer elsewhere;
    elsewhere.serve("/cdn/quadrel-0.0.1", rollback.bytes);
    rig.server.redirect(UpdateRig::package_path("0.1.12"), elsewhere.url("/cdn/quadrel-0.0.1"));
    // The manifest is served by hand here because it has to pair the announced address with the
    // old release's signature, while the bytes come from elsewhere.
    rig.server.serve(MANIFEST_PATH, manifest_for("0.1.12", rig.package_url("0.1.12"), rollback.signature));
    run_start_up_only();
    EXPECT_EQ(rig.fx.log(), (Log{shown("0.1.12"), progress(100), progress_failed(), "probe"}));
    // One request proves that the redirect was followed and the file fetched, so the refusal is
    // not just a failed download.
    EXPECT_EQ(elsewhere.requests("/cdn/quadrel-0.0.1"), 1);
    expect_nothing_installed();

    // The genuine package of the announced version, behind the same redirect.
    const SignedPackage genuine = rig.make_package(1000);
    elsewhere.serve("/cdn/quadrel-0.1.12", genuine.bytes);
    rig.server.redirect(UpdateRig::package_path("0.1.12"), elsewhere.url("/cdn/quadrel-0.1.12"));
    // The updater is called directly from here on, because the start-up road shows just a failed
    // progress step, while baixar returns the bytes or the exact refusal.
    auto updater = Atualizador::criar(rig.fx.app->configuracao(), rig.options());
    ASSERT_TRUE(updater) << updater.mensagem();
    auto downloaded = updater.valor().baixar({"0.1.12", rig.package_url("0.1.12"), genuine.signature});
    ASSERT_TRUE(downloaded) << downloaded.mensagem();
    EXPECT_EQ(downloaded.valor(), genuine.bytes);
    // Address, redirect and served file are the same as in the accepted call above; the signature
    // alone differs, and the message must be the one about the destination.
    auto redirected = updater.valor().baixar({"0.1.12", rig.package_url("0.1.12"), rollback.signature});
    EXPECT_EQ(redirected ? std::string("accepted") : redirected.mensagem(), OTHER_FILE);
}

// The task first meets 0.1.11, the running version, which gives it nothing to fetch. The callback
// then publishes the bad 0.1.12 while the task is running, so the refusal happens on a later
// check.
TEST_F(SignedForAnotherRelease, TheBackgroundRoadKeepsNothingAndSaysNothing) {
    for (const SignedPackage* package : {&rollback, &other_file}) {
        rig.fx.platform->log->clear();
        rig.publish("0.1.11", rig.make_package(100));
        // The callback captures the loop variable by reference, so deps must be used within this
        // round, as it is on the next line.
        auto deps = rig.dependencies(1, [&](int) { rig.publish("0.1.12", *package); });
        verificar_atualizacoes(rig.fx.app, INTERVALO_ATUALIZACAO, deps);
        EXPECT_EQ(rig.fx.log(), Log{"probe"});
        expect_nothing_installed();
    }
    // Two requests, one for each package: both were really downloaded and then dropped, so the
    // silence above does not come from a check that never took place.
    EXPECT_EQ(rig.server.requests(UpdateRig::package_path("0.1.12")), 2);
}

// What Pronta holds is checked again when the page asks for it: its
// descriptor, signature and bytes, and that it is still a newer version.
TEST_F(SignedForAnotherRelease, AKeptUpdateIsRefusedAtInstallationBeforeAnythingIsWritten) {
    // Signed correctly for 0.1.11, so the third case below can fail only for not being newer than
    // the running version.
    const SignedPackage current = rig.make_package(1000, "0.1.11");
    struct Kept {
        const char* name;
        AtualizacaoBaixada update;
        std::string refusal;
    };
    const std::vector<Kept> cases = {
        {"signed as 0.0.1", {{"0.1.12", rig.package_url("0.1.12"), rollback.signature}, rollback.bytes}, OTHER_FILE},
        {"signed for another file", {{"0.1.12", rig.package_url("0.1.12"), other_file.signature}, other_file.bytes},
         OTHER_FILE},
        {"the running version", {{"0.1.11", rig.package_url("0.1.11"), current.signature}, current.bytes}, NOT_NEWER},
    };
    for (const Kept& c : cases) {
        SCOPED_TRACE(c.name);
        // The update is put into Pronta directly, since baixar would have refused the first two
        // cases and they could not get there by the download road. Each round replaces what the
        // one before may have left.
        rig.fx.app->pronta().substituir(c.update);
        Status s = instalar_atualizacao_pronta(*rig.fx.app, rig.options());
        EXPECT_EQ(s ? std::string("installed") : s.mensagem(), c.refusal);
        // The log is not cleared between rounds: each refusal must leave it empty, so an entry
        // from one case would fail the later ones as well.
        EXPECT_TRUE(rig.fx.log().empty());
        expect_nothing_installed();
    }
}

}  // namespace
}  // namespace quadrel::testing
