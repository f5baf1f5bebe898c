// "data" with "binary" true: only strict, padded, canonical standard Base64
// is written; anything else is refused before the disk is touched.
#include <gtest/gtest.h>
#include <sodium.h>

#include "../backup/support/backup_fixture.h"
#include "../backup/support/escolhidas.h"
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
    "QUJ\xc3",     // non-ASCII in a whole group
    "\x80\x80\x80\x80", // bytes the library would read as "////"
    "QUJDQ*JDQUJD", // a bad character in a group before the last
    "QUJDQUJ\x80QUJD", // a high byte in a group before the last
};

TEST(Base64Estrito, RefusesEveryOtherText) {
    for (const char* texto : INVALIDOS) EXPECT_EQ(backup::decodificar_base64(texto), std::nullopt) << texto;
    EXPECT_EQ(backup::decodificar_base64(std::string("QQ==\0\0\0\0", 8)), std::nullopt) << "NULs after";
}

TEST(Base64Estrito, InvalidDataAnswersArquivoInvalidoAndWritesNothing) {
    PastaTemporaria raiz;
    Escolhidas escolhidas{raiz.str()};
    gravar(raiz / "antigo.bin", "anterior");
    envelhecer(raiz / "antigo.bin");
    for (const char* texto : INVALIDOS) {
        for (const std::string rel : {"novo/pasta/arquivo.bin", "antigo.bin"}) {
            auto r = backup_write(escolhidas, raiz.str(), rel, texto, true);
            ASSERT_FALSE(r.ok()) << texto;
            EXPECT_EQ(r.mensagem(), "Arquivo inválido.") << texto;
        }
    }
    EXPECT_EQ(arvore(raiz.caminho()), (std::set<std::string>{"antigo.bin"})) << listar(arvore(raiz.caminho()));
    EXPECT_EQ(ler(raiz / "antigo.bin"), "anterior");
    EXPECT_TRUE(envelhecido(raiz / "antigo.bin"));
}

// An existing binary file is compared with the text a piece of 1 MiB of text
// at a time; these texts span several pieces and change, break or resize
// the content in the first piece, in a middle one and in the last.
TEST(Base64Estrito, LargeExistingFileIsComparedPieceByPiece) {
    ASSERT_GE(sodium_init(), 0);
    std::string bytes(2'500'001, '\0');  // three pieces of text and a padded end
    randombytes_buf(bytes.data(), bytes.size());
    auto codificar = [](const std::string& b) {
        std::string texto(sodium_base64_ENCODED_LEN(b.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
        sodium_bin2base64(texto.data(), texto.size(), reinterpret_cast<const unsigned char*>(b.data()), b.size(),
                          sodium_base64_VARIANT_ORIGINAL);
        texto.pop_back();
        return texto;
    };
    const std::string texto = codificar(bytes);
    auto trocado = [&](std::size_t onde) {
        std::string b = bytes;
        b[onde] = static_cast<char>(b[onde] ^ 0x5a);
        return codificar(b);
    };
    auto estragado = [&](std::size_t onde) {
        std::string t = texto;
        t[onde] = '*';
        return t;
    };

    struct Caso {
        const char* quem;
        std::string dados;
        std::optional<std::string> erro;  // nullopt: written
    };
    const Caso casos[] = {
        {"a byte changed in the first piece", trocado(10), std::nullopt},
        {"a byte changed in a middle piece", trocado(1'000'000), std::nullopt},
        {"a byte changed in the last group", trocado(bytes.size() - 1), std::nullopt},
        {"one byte longer", codificar(bytes + "x"), std::nullopt},
        {"one byte shorter", codificar(bytes.substr(1)), std::nullopt},
        {"a bad character in the first piece", estragado(4), "Arquivo inválido."},
        {"a bad character in a middle piece, after equal pieces", estragado(1'500'000), "Arquivo inválido."},
        {"a bad character in the last group", estragado(texto.size() - 3), "Arquivo inválido."},
        {"bad padding at the end", texto.substr(0, texto.size() - 2) + "B=", "Arquivo inválido."},
    };
    for (const Caso& caso : casos) {
        PastaTemporaria raiz;
        Escolhidas escolhidas{raiz.str()};
        gravar(raiz / "grande.bin", bytes);
        envelhecer(raiz / "grande.bin");

        auto igual = backup_write(escolhidas, raiz.str(), "grande.bin", texto, true);
        ASSERT_TRUE(igual.ok()) << igual.mensagem();
        EXPECT_FALSE(igual.valor()) << "unchanged";
        EXPECT_TRUE(envelhecido(raiz / "grande.bin")) << "unchanged";

        auto r = backup_write(escolhidas, raiz.str(), "grande.bin", caso.dados, true);
        if (caso.erro) {
            ASSERT_FALSE(r.ok()) << caso.quem;
            EXPECT_EQ(r.mensagem(), *caso.erro) << caso.quem;
            EXPECT_EQ(ler(raiz / "grande.bin"), bytes) << caso.quem;
        } else {
            ASSERT_TRUE(r.ok()) << caso.quem << ": " << r.mensagem();
            EXPECT_TRUE(r.valor()) << caso.quem;
            EXPECT_EQ(ler(raiz / "grande.bin"), backup::decodificar_base64(caso.dados)) << caso.quem;
        }
    }
}

TEST(Base64Estrito, BinaryWritesTheDecodedBytes) {
    PastaTemporaria raiz;
    Escolhidas escolhidas{raiz.str()};
    auto r = backup_write(escolhidas, raiz.str(), "dados.bin", "AP8A/w==", true);
    ASSERT_TRUE(r.ok()) << r.mensagem();
    EXPECT_TRUE(r.valor());
    EXPECT_EQ(ler(raiz / "dados.bin"), std::string("\x00\xff\x00\xff", 4));
    // Compared as decoded bytes, not as the Base64 text.
    r = backup_write(escolhidas, raiz.str(), "dados.bin", "AP8A/w==", true);
    ASSERT_TRUE(r.ok());
    EXPECT_FALSE(r.valor());
}

TEST(Base64Estrito, TextModeWritesBase64LookingTextAsIs) {
    PastaTemporaria raiz;
    Escolhidas escolhidas{raiz.str()};
    // Invalid as Base64 (no padding), but with binary false it is just text.
    auto r = backup_write(escolhidas, raiz.str(), "texto.txt", "QQ", false);
    ASSERT_TRUE(r.ok()) << r.mensagem();
    EXPECT_EQ(ler(raiz / "texto.txt"), "QQ");
    // Valid Base64 too is written as its own characters, not decoded.
    ASSERT_TRUE(backup_write(escolhidas, raiz.str(), "valido.txt", "QQ==", false).ok());
    EXPECT_EQ(ler(raiz / "valido.txt"), "QQ==");
    // No byte-order mark, no change of line ends, UTF-8 as received.
    const std::string texto = "linha 1\r\nlinha 2\nação\r";
    ASSERT_TRUE(backup_write(escolhidas, raiz.str(), "linhas.txt", texto, false).ok());
    EXPECT_EQ(ler(raiz / "linhas.txt"), texto);
}

}  // namespace
}  // namespace quadrel::testing
