// minisign keys and signatures as the update client reads and checks them,
// against keys and signatures made by the real minisign command.
#include <gtest/gtest.h>

#include "support/app_fixture.h"
#include "support/minisign_tool.h"
#include "support/update_rig.h"
#include "update/assinatura_minisign.h"
#include "update/atualizador.h"
#include "update/base64.h"
#include "update/chave_minisign.h"

#include <algorithm>

namespace quadrel::testing {
namespace {

const std::vector<std::uint8_t> PACKAGE = bytes_of("\x7f" "ELF pretend program, version 0.1.12\n");

std::string replace_line(const std::string& text, std::size_t index, const std::string& line) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    lines.at(index) = line;
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

std::string drop_line(const std::string& text, std::size_t index) {
    std::string out;
    std::size_t start = 0, i = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1, ++i)
        if (i != index) out += text.substr(start, end - start + 1);
    return out;
}

class MinisignTest : public ::testing::Test {
protected:
    void SetUp() override {
        keys = MinisignKeys::generate(folder.path().string(), "ours");
        other = MinisignKeys::generate(folder.path().string(), "other");
        write_bytes(package_file, PACKAGE);
    }

    std::string sign(SignatureFormat format = SignatureFormat::Prehashed, const MinisignKeys* with = nullptr) {
        return sign_file(with ? *with : keys, package_file, format, "timestamp:1714564800 file:quadrel version:0.1.12");
    }
    Status verify(const std::string& signature, const std::vector<std::uint8_t>& data = PACKAGE,
                  const MinisignKeys* key = nullptr) {
        return verificar_pacote((key ? *key : keys).public_base64(), signature, data);
    }

    TempFolder folder;
    MinisignKeys keys;
    MinisignKeys other;
    std::string package_file = folder / "quadrel";
};

TEST_F(MinisignTest, PublicKeyFileInTheConfigurationFormIsRead) {
    auto key = ler_chave_minisign(keys.public_base64());
    ASSERT_TRUE(key) << key.mensagem();
    // The key line itself carries "Ed", the id and the key, in that order.
    const std::string file = signature_text(keys.public_base64());
    const std::string key_line = file.substr(file.find('\n') + 1, 56);
    const auto raw = from_base64(key_line);
    EXPECT_TRUE(std::equal(key.valor().id.begin(), key.valor().id.end(), raw.begin() + 2));
    EXPECT_TRUE(std::equal(key.valor().chave.begin(), key.valor().chave.end(), raw.begin() + 10));
    // The form the build compiles in: the whole file, two lines each ended by
    // a line feed; 152 characters for most keys, fewer when the key id starts
    // with zeros, which the comment line writes without leading zeros.
    EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 2);
    EXPECT_EQ(file.back(), '\n');
    EXPECT_LE(keys.public_base64().size(), 152u);
}

TEST_F(MinisignTest, TheBuildsOwnKeyIsReadable) {
    auto key = ler_chave_minisign(compiled_configuration().chave_publica_atualizacao);
    EXPECT_TRUE(key) << key.mensagem();
}

TEST_F(MinisignTest, MalformedPublicKeysAreRefused) {
    const std::string file = signature_text(keys.public_base64());
    const std::string comment = file.substr(0, file.find('\n'));
    const std::string key_line = file.substr(file.find('\n') + 1, 56);
    auto with_bytes = [&](std::vector<std::uint8_t> raw) { return signature_base64(comment + "\n" + base64_of(raw) + "\n"); };
    auto raw = from_base64(key_line);
    auto wrong_algorithm = raw;
    wrong_algorithm[1] = 'D';
    std::vector<std::uint8_t> short_key(raw.begin(), raw.end() - 1);
    auto long_key = raw;
    long_key.push_back(0);

    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"not Base64", "not base64 at all!"},
        {"the file itself, not its Base64", file},
        {"key line without the comment line", signature_base64(key_line + "\n")},
        {"comment without its prefix", signature_base64("minisign public key\n" + key_line + "\n")},
        {"a third line", signature_base64(file + "extra\n")},
        {"algorithm other than Ed", with_bytes(wrong_algorithm)},
        {"key one byte short", with_bytes(short_key)},
        {"key one byte long", with_bytes(long_key)},
    };
    for (const auto& [name, text] : cases) EXPECT_FALSE(ler_chave_minisign(text)) << name;
}

TEST_F(MinisignTest, SignaturesOfBothFormatsVerify) {
    for (auto format : {SignatureFormat::Prehashed, SignatureFormat::Legacy}) {
        const std::string signature = sign(format);
        auto read = ler_assinatura_minisign(signature);
        ASSERT_TRUE(read) << read.mensagem();
        EXPECT_EQ(read.valor().algoritmo, format == SignatureFormat::Legacy ? AlgoritmoAssinatura::Legado
                                                                            : AlgoritmoAssinatura::ComPreHash);
        EXPECT_EQ(read.valor().comentario_confiavel, "timestamp:1714564800 file:quadrel version:0.1.12");
        Status s = verify(signature);
        EXPECT_TRUE(s) << s.mensagem();
    }
}

TEST_F(MinisignTest, AnythingChangedFailsVerification) {
    for (auto format : {SignatureFormat::Prehashed, SignatureFormat::Legacy}) {
        SCOPED_TRACE(format == SignatureFormat::Legacy ? "legacy" : "prehashed");
        const std::string signature = sign(format);
        const std::string text = signature_text(signature);

        // One flipped bit anywhere in the package, the first, a middle and the last byte.
        for (std::size_t at : {std::size_t{0}, PACKAGE.size() / 2, PACKAGE.size() - 1}) {
            auto flipped = PACKAGE;
            flipped[at] ^= 0x01;
            EXPECT_EQ(verify(signature, flipped).mensagem(), "A assinatura da atualização não confere.") << at;
        }
        auto longer = PACKAGE;
        longer.push_back('\n');
        EXPECT_FALSE(verify(signature, longer));

        // The trusted comment is covered by the global signature.
        const std::string edited =
            replace_line(text, 2, "trusted comment: timestamp:1714564800 file:quadrel version:9.9.9");
        EXPECT_TRUE(ler_assinatura_minisign(signature_base64(edited)));
        EXPECT_EQ(verify(signature_base64(edited)).mensagem(), "A assinatura da atualização não confere.");

        // The untrusted comment is not.
        EXPECT_TRUE(verify(signature_base64(replace_line(text, 0, "untrusted comment: anything at all"))));

        // Signed by another key: the ids differ.
        const std::string foreign = sign(format, &other);
        EXPECT_EQ(verify(foreign).mensagem(), "A atualização foi assinada com outra chave.");
        // Another key's signature relabelled with our key id still fails the check itself.
        auto raw = from_base64(signature_text(foreign).substr(signature_text(foreign).find('\n') + 1, 100));
        auto ours = from_base64(text.substr(text.find('\n') + 1, 100));
        std::copy(ours.begin() + 2, ours.begin() + 10, raw.begin() + 2);
        const std::string relabelled = replace_line(signature_text(foreign), 1, base64_of(raw));
        EXPECT_EQ(verify(signature_base64(relabelled)).mensagem(), "A assinatura da atualização não confere.");
        // And our signature checked with the other key.
        EXPECT_FALSE(verify(signature, PACKAGE, &other));
    }
}

// The check made as the package arrives: however the package is cut into
// pieces, it agrees with the check of the whole, and the pieces must add up
// to the package that is kept.
TEST_F(MinisignTest, CheckedPieceByPieceTheCutsMakeNoDifference) {
    const auto key = ler_chave_minisign(keys.public_base64());
    ASSERT_TRUE(key) << key.mensagem();
    const std::size_t n = PACKAGE.size();
    // Ends of the pieces before the last, which runs to the end.
    const std::vector<std::vector<std::size_t>> cuts = {{}, {0}, {1}, {n / 2}, {n - 1}, {1, 2, 3, n / 2}, {0, 0, n}};
    for (auto format : {SignatureFormat::Prehashed, SignatureFormat::Legacy}) {
        SCOPED_TRACE(format == SignatureFormat::Legacy ? "legacy" : "prehashed");
        const auto signature = ler_assinatura_minisign(sign(format));
        ASSERT_TRUE(signature) << signature.mensagem();
        auto check = [&](const std::vector<std::size_t>& ends, const std::vector<std::uint8_t>& pieces,
                         const std::vector<std::uint8_t>& kept) {
            VerificacaoMinisign verificacao(key.valor(), signature.valor());
            std::size_t start = 0;
            for (std::size_t end : ends) {
                verificacao.acrescentar(std::span(pieces).subspan(start, end - start));
                start = end;
            }
            verificacao.acrescentar(std::span(pieces).subspan(start));
            return verificacao.concluir(kept);
        };
        for (const auto& ends : cuts) {
            Status s = check(ends, PACKAGE, PACKAGE);
            EXPECT_TRUE(s) << s.mensagem() << " cut after " << ::testing::PrintToString(ends);
        }

        auto flipped = PACKAGE;
        flipped[n / 2] ^= 0x01;
        EXPECT_EQ(check({n / 2}, flipped, flipped).mensagem(), "A assinatura da atualização não confere.");
        // A piece lost on the way, or one too many, while the whole is genuine.
        const std::vector<std::uint8_t> short_of_one(PACKAGE.begin(), PACKAGE.end() - 1);
        EXPECT_EQ(check({}, short_of_one, PACKAGE).mensagem(), "A assinatura da atualização não confere.");
        auto longer = PACKAGE;
        longer.push_back('\n');
        EXPECT_EQ(check({n}, longer, PACKAGE).mensagem(), "A assinatura da atualização não confere.");

        const auto foreign = ler_assinatura_minisign(sign(format, &other));
        ASSERT_TRUE(foreign);
        VerificacaoMinisign other_key(key.valor(), foreign.valor());
        other_key.acrescentar(PACKAGE);
        EXPECT_EQ(other_key.concluir(PACKAGE).mensagem(), "A atualização foi assinada com outra chave.");
    }
}

TEST_F(MinisignTest, SignatureFilesWithMissingOrBrokenLinesAreRefused) {
    const std::string text = signature_text(sign());
    const std::string sig_line = text.substr(text.find('\n') + 1, 100);
    auto raw = from_base64(sig_line);
    auto unknown_algorithm = raw;
    unknown_algorithm[1] = 'x';

    const std::pair<const char*, std::string> cases[] = {
        {"untrusted comment line missing", drop_line(text, 0)},
        {"signature line missing", drop_line(text, 1)},
        {"trusted comment line missing", drop_line(text, 2)},
        {"global signature line missing", drop_line(text, 3)},
        {"only the first two lines", drop_line(drop_line(text, 3), 2)},
        {"trusted comment without its prefix", replace_line(text, 2, "timestamp:1714564800")},
        {"signature line not Base64", replace_line(text, 1, "!!" + sig_line.substr(2))},
        {"signature line one byte short", replace_line(text, 1, base64_of({raw.begin(), raw.end() - 1}))},
        {"unknown algorithm", replace_line(text, 1, base64_of(unknown_algorithm))},
        {"global signature truncated", replace_line(text, 3, "AAAA")},
        {"a fifth line", text + "more\n"},
        {"empty", ""},
    };
    for (const auto& [name, broken] : cases) {
        EXPECT_FALSE(ler_assinatura_minisign(signature_base64(broken))) << name;
        EXPECT_FALSE(verify(signature_base64(broken))) << name;
    }
    EXPECT_FALSE(ler_assinatura_minisign(text)) << "the file itself, not its Base64";
}

// The updater checks a package as it arrives, in either format: it gives the
// package that was signed, and refuses bytes changed or cut on the way once
// the download has ended.
TEST(UpdaterDownload, BothFormatsAreCheckedAsThePiecesArrive) {
    UpdateRig rig;
    auto updater = Atualizador::criar(rig.fx.app->configuracao(), rig.options());
    ASSERT_TRUE(updater) << updater.mensagem();
    std::vector<std::uint8_t> bytes(3000);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 13 + 5);
    auto tampered = bytes;
    tampered[1500] ^= 0x40;
    const std::vector<std::uint8_t> cut(bytes.begin(), bytes.end() - 1);

    // The server writes a piece only once the client has taken the ones
    // before, so the pieces reach the check one by one.
    std::mutex m;
    std::condition_variable cv;
    std::size_t taken = 0;
    auto download = [&](const std::vector<std::uint8_t>& served, const std::string& signature) {
        {
            std::lock_guard lock(m);
            taken = 0;
        }
        rig.server.serve(UpdateRig::package_path("0.1.12"), served, Delivery{{1000, 1000, served.size() - 2000}, true, [&](std::size_t piece) {
                             std::unique_lock lock(m);
                             return cv.wait_for(lock, std::chrono::seconds(20), [&] { return taken >= piece; });
                         }});
        return updater.valor().baixar({"0.1.12", rig.package_url("0.1.12"), signature},
                                      [&](std::uint64_t, std::optional<std::uint64_t>) {
                                          std::lock_guard lock(m);
                                          ++taken;
                                          cv.notify_all();
                                      });
    };

    for (auto format : {SignatureFormat::Prehashed, SignatureFormat::Legacy}) {
        SCOPED_TRACE(format == SignatureFormat::Legacy ? "legacy" : "prehashed");
        const SignedPackage package = rig.make_package(bytes, format);
        auto genuine = download(bytes, package.signature);
        ASSERT_TRUE(genuine) << genuine.mensagem();
        EXPECT_EQ(genuine.valor(), bytes);
        EXPECT_EQ(taken, 3u);
        EXPECT_EQ(download(tampered, package.signature).mensagem(), "A assinatura da atualização não confere.");
        EXPECT_EQ(download(cut, package.signature).mensagem(), "A assinatura da atualização não confere.");
    }
    // An unreadable signature is reported once the download has ended, as
    // any other failed check.
    const int requests = rig.server.requests(UpdateRig::package_path("0.1.12"));
    EXPECT_EQ(download(bytes, "not a signature").mensagem(), "Assinatura da atualização inválida.");
    EXPECT_EQ(rig.server.requests(UpdateRig::package_path("0.1.12")), requests + 1);
    EXPECT_EQ(taken, 3u);
}

// The key and signature texts come from the configuration and the update
// server; a byte outside the alphabet is refused, not read as "/".
TEST(Base64Atualizacao, RefusesBytesOutsideTheAlphabet) {
    EXPECT_EQ(decodificar_base64("QUJ/"), (std::vector<std::uint8_t>{'A', 'B', 0x7f}));
    EXPECT_EQ(decodificar_base64("////"), (std::vector<std::uint8_t>{0xff, 0xff, 0xff}));
    for (const char* texto : {"QUJ\xc3", "\x80\x80\x80\x80", "QUJ\xff", "QUJ/\xff\xff=="})
        EXPECT_EQ(decodificar_base64(texto), std::nullopt) << texto;
}

}  // namespace
}  // namespace quadrel::testing
