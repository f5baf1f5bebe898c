// "data" with "binary" true: only strict, padded, canonical standard Base64
// is written; anything else is refused before the disk is touched.
#include <gtest/gtest.h>
#include <sodium.h>

#include "../backup/support/backup_fixture.h"
#include "backup/backup_commands.h"
#include "backup/base64_estrito.h"

namespace quadrel::testing {
namespace {

TEST(Base64Estrito, DecodesCanonicalPaddedText) {
    struct Caso {
        std::string texto;
        std::string bytes;
    };
    const Caso casos[] = {
        {"", ""},
        {"QQ==", "A"},
        {"QUI=", "AB"},
        {"QUJD", "ABC"},
        {"QUJDRA==", "ABCD"},
        {"AP8A/w==", std::string("\x00\xff\x00\xff", 4)},
        {"+/8=", "\xfb\xff"},
        {"AAAA", std::string(3, '\0')},
    };
    for (const auto& caso : casos) EXPECT_EQ(backup::decodificar_base64(caso.texto), caso.bytes) << caso.texto;
}

// Each of these is a near miss of a valid text.
// Every length up to a few groups, every padding, against the crypto
// library's encoder: the decoder must give back exactly the bytes encoded.
TEST(Base64Estrito, DecodesWhatTheReferenceEncoderWrites) {
    ASSERT_GE(sodium_init(), 0);
    for (std::size_t tamanho = 0; tamanho <= 200; ++tamanho) {
        std::string bytes(tamanho, '\0');
        randombytes_buf(bytes.data(), bytes.size());
        std::string texto(sodium_base64_ENCODED_LEN(tamanho, sodium_base64_VARIANT_ORIGINAL), '\0');
        sodium_bin2base64(texto.data(), texto.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                          bytes.size(), sodium_base64_VARIANT_ORIGINAL);
        texto.pop_back();  // the terminating NUL
        EXPECT_EQ(backup::decodificar_base64(texto), bytes) << texto;
    }
}

const char* const INVALIDOS[] = {
    "QQ",          // padding missing
    "QQ=",         // padding short
    "QUJDRA",      // padding missing after a full group
    "QQ===",       // padding too long
    "=",           // padding alone
    "====",        // padding alone, a whole group of it
    "A===",        // one character cannot hold a byte
    "QR==",        // trailing bits not zero
    "QUJ=",        // trailing bits not zero
    " QQ==",       // white space before
    "QQ== ",       // white space after
    "QQ\n==",      // a line break inside
    "Q Q==",       // white space inside
    "-_8=",        // URL-safe alphabet
    "QQ==QQ==",    // data after the padding
    "QQ=A",        // padding in the middle of a group
    "QUJD*",       // a character outside any alphabet
    "QUJ\xc3\xa9", // non-ASCII
    "QUJDQ*JDQUJD", // a bad character in a group before the last
    "QUJDQUJ\x80QUJD", // a high byte in a group before the last
};

TEST(Base64Estrito, RefusesEveryOtherText) {
    for (const char* texto : INVALIDOS) EXPECT_EQ(backup::decodificar_base64(texto), std::nullopt) << texto;
    EXPECT_EQ(backup::decodificar_base64(std::string("QQ==\0\0\0\0", 8)), std::nullopt) << "NULs after";
}

TEST(Base64Estrito, InvalidDataAnswersArquivoInvalidoAndWritesNothing) {
    PastaTemporaria raiz;
    gravar(raiz / "antigo.bin", "anterior");
    envelhecer(raiz / "antigo.bin");
    for (const char* texto : INVALIDOS) {
        for (const std::string rel : {"novo/pasta/arquivo.bin", "antigo.bin"}) {
            auto r = backup_write(raiz.str(), rel, texto, true);
            ASSERT_FALSE(r.ok()) << texto;
            EXPECT_EQ(r.mensagem(), "Arquivo inválido.") << texto;
        }
    }
    EXPECT_EQ(arvore(raiz.caminho()), (std::set<std::string>{"antigo.bin"})) << listar(arvore(raiz.caminho()));
    EXPECT_EQ(ler(raiz / "antigo.bin"), "anterior");
    EXPECT_TRUE(envelhecido(raiz / "antigo.bin"));
}

TEST(Base64Estrito, BinaryWritesTheDecodedBytes) {
    PastaTemporaria raiz;
    auto r = backup_write(raiz.str(), "dados.bin", "AP8A/w==", true);
    ASSERT_TRUE(r.ok()) << r.mensagem();
    EXPECT_TRUE(r.valor());
    EXPECT_EQ(ler(raiz / "dados.bin"), std::string("\x00\xff\x00\xff", 4));
    // Compared as decoded bytes, not as the Base64 text.
    r = backup_write(raiz.str(), "dados.bin", "AP8A/w==", true);
    ASSERT_TRUE(r.ok());
    EXPECT_FALSE(r.valor());
}

TEST(Base64Estrito, TextModeWritesBase64LookingTextAsIs) {
    PastaTemporaria raiz;
    // Invalid as Base64 (no padding), but with binary false it is just text.
    auto r = backup_write(raiz.str(), "texto.txt", "QQ", false);
    ASSERT_TRUE(r.ok()) << r.mensagem();
    EXPECT_EQ(ler(raiz / "texto.txt"), "QQ");
    // Valid Base64 too is written as its own characters, not decoded.
    ASSERT_TRUE(backup_write(raiz.str(), "valido.txt", "QQ==", false).ok());
    EXPECT_EQ(ler(raiz / "valido.txt"), "QQ==");
    // No byte-order mark, no change of line ends, UTF-8 as received.
    const std::string texto = "linha 1\r\nlinha 2\nação\r";
    ASSERT_TRUE(backup_write(raiz.str(), "linhas.txt", texto, false).ok());
    EXPECT_EQ(ler(raiz / "linhas.txt"), texto);
}

}  // namespace
}  // namespace quadrel::testing
