// backup_write on real folders: the folder rule, the skipped write, parents,
// permission bits, links below the folder, and what failures leave behind.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstring>

#include <sodium.h>

#include "../backup/support/backup_fixture.h"
#include "../backup/support/escolhidas.h"
#include "backup/backup_commands.h"
#include "backup/pasta_backup.h"

namespace quadrel::testing {
namespace {

using Arvore = std::set<std::string>;

struct stat estado(const fs::path& caminho) {
    struct stat info {};
    if (::lstat(caminho.c_str(), &info) != 0) throw std::runtime_error("lstat failed: " + caminho.string());
    return info;
}

// Restores the process's current directory at the end of a test.
class DiretorioAtual {
public:
    explicit DiretorioAtual(const fs::path& novo) : anterior_(fs::current_path()) { fs::current_path(novo); }
    ~DiretorioAtual() { fs::current_path(anterior_); }

private:
    fs::path anterior_;
};

// Only a folder the user picked is a backup folder, spelled as the dialog
// returned it; a trailing separator names the same folder.
TEST(BackupWriteRoot, OnlyAPickedFolderIsABackupFolder) {
    PastaTemporaria base;
    fs::create_directories(base / "pasta/sub");
    fs::create_directory(base / "outra");
    gravar(base / "arquivo", "x");
    fs::create_directory_symlink(base / "pasta", base / "atalho");
    fs::create_directory_symlink(base / "sumiu", base / "quebrado");
    DiretorioAtual dentro(base.caminho());
    // What the dialog returned; a file, a broken link and a missing folder
    // are never remembered, whatever a dialog said.
    Escolhidas escolhidas{(base / "pasta").string(), (base / "atalho").string(), (base / "arquivo").string(),
                          (base / "quebrado").string(), (base / "nao-existe").string(), "pasta"};

    struct Caso {
        std::string root;
        bool aceito;
    };
    const Caso casos[] = {
        {(base / "pasta").string(), true},
        {(base / "pasta").string() + "/", true},
        {(base / "pasta").string() + "//", true},
        {(base / "atalho").string(), true},  // picked through a link: the folder it led to
        {(base / "outra").string(), false},  // exists, never picked
        {base.str(), false},                 // holds a picked folder
        {(base / "pasta/sub").string(), false},  // inside a picked folder
        {(base / "pasta/../outra").string(), false},
        {(base / "./pasta").string(), false},  // another spelling
        {"pasta", false},                      // relative to the current directory
        {"", false},
        {(base / "nao-existe").string(), false},
        {(base / "arquivo").string(), false},
        {(base / "quebrado").string(), false},
        {(base / "pasta").string() + std::string("\0/x", 3), false},
    };
    for (const auto& caso : casos) {
        auto r = backup_write(escolhidas, caso.root, "f-" + std::to_string(&caso - casos) + ".txt", "dados", false);
        if (caso.aceito) {
            EXPECT_TRUE(r.ok() && r.valor()) << caso.root << ": " << r.mensagem();
        } else {
            ASSERT_FALSE(r.ok()) << caso.root;
            EXPECT_EQ(r.mensagem(), "Pasta de backup não encontrada.") << caso.root;
        }
    }
    EXPECT_EQ(arvore(base.caminho()), (Arvore{"arquivo", "atalho", "quebrado", "outra/", "pasta/", "pasta/sub/",
                                              "pasta/f-0.txt", "pasta/f-1.txt", "pasta/f-2.txt", "pasta/f-3.txt"}))
        << listar(arvore(base.caminho()));
}

// The folder is opened by the real path it had when picked, never through a
// link found there later: one put in place of the folder, or of a folder
// above it, is refused like a missing folder, and nothing is written.
TEST(BackupWriteRoot, APickedFolderLaterSwappedForALinkIsNotFound) {
    PastaTemporaria base;
    PastaTemporaria outra;
    fs::create_directories(base / "acima/pasta");
    fs::create_directory(base / "segunda");
    Escolhidas escolhidas{(base / "acima/pasta").string(), (base / "segunda").string()};
    ASSERT_TRUE(backup_write(escolhidas, (base / "acima/pasta").string(), "a.txt", "antes", false).ok());

    // The folder itself, then the one above it, swapped for links elsewhere.
    fs::rename(base / "segunda", base / "segunda-real");
    fs::create_directory_symlink(outra.caminho(), base / "segunda");
    fs::rename(base / "acima", base / "acima-real");
    fs::create_directory(base / "acima");
    fs::create_directory_symlink(outra.caminho(), base / "acima/pasta");
    for (const std::string& root : {(base / "acima/pasta").string(), (base / "segunda").string()}) {
        auto r = backup_write(escolhidas, root, "a.txt", "invasor", false);
        ASSERT_FALSE(r.ok()) << root;
        EXPECT_EQ(r.mensagem(), "Pasta de backup não encontrada.") << root;
    }
    fs::remove(base / "acima/pasta");
    fs::remove(base / "acima");
    fs::create_directory_symlink(base / "acima-real", base / "acima");
    auto r = backup_write(escolhidas, (base / "acima/pasta").string(), "a.txt", "invasor", false);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.mensagem(), "Pasta de backup não encontrada.");
    EXPECT_TRUE(arvore(outra.caminho()).empty()) << listar(arvore(outra.caminho()));
    EXPECT_EQ(ler(base / "acima-real/pasta/a.txt"), "antes");

    // Gone altogether: not found either.
    fs::remove(base / "segunda");
    fs::remove_all(base / "segunda-real");
    r = backup_write(escolhidas, (base / "segunda").string(), "a.txt", "x", false);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.mensagem(), "Pasta de backup não encontrada.");
}

// Where the kernel has no openat2, the folder is walked one name at a time
// from "/" with the same outcome.
TEST(BackupWriteRoot, TheWalkWithoutOpenat2RefusesTheSameLinks) {
    PastaTemporaria base;
    fs::create_directories(base / "real/pasta");
    fs::create_directory_symlink(base / "real", base / "ligacao");
    const std::string real = fs::canonical(base.caminho()).string();
    struct Caso {
        std::string caminho;
        bool aberta;
    };
    const Caso casos[] = {
        {real + "/real/pasta", true},
        {real + "/real/pasta/", true},
        {real + "/ligacao/pasta", false},
        {real + "/ligacao", false},
        {real + "/real/nada", false},
        {real + "/real/../real/pasta", false},
        {"real/pasta", false},
        {"", false},
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(backup::abrir_pasta_passo_a_passo(caso.caminho).valido(), caso.aberta) << caso.caminho;
        EXPECT_EQ(backup::abrir_pasta_escolhida(caso.caminho).valido(), caso.aberta) << caso.caminho;
    }
}

TEST(BackupWriteRoot, ChecksComeInOrderRootThenPathThenData) {
    PastaTemporaria raiz;
    Escolhidas escolhidas{raiz.str()};
    EXPECT_EQ(backup_write(escolhidas, "relativa", "../x", "QQ", true).mensagem(), "Pasta de backup não encontrada.");
    EXPECT_EQ(backup_write(escolhidas, raiz.str(), "../x", "QQ", true).mensagem(), "Caminho inválido no backup.");
    EXPECT_EQ(backup_write(escolhidas, raiz.str(), "", "QQ", true).mensagem(), "Caminho inválido no backup.");
    EXPECT_EQ(backup_write(escolhidas, raiz.str(), "x", "QQ", true).mensagem(), "Arquivo inválido.");
    EXPECT_TRUE(arvore(raiz.caminho()).empty());
}

TEST(BackupWrite, CreatesParentsThenSkipsAnIdenticalWrite) {
    PastaTemporaria raiz;
    Escolhidas escolhidas{raiz.str()};
    auto r = backup_write(escolhidas, raiz.str(), "ano/mes/dia.json", "{\"a\":1}", false);
    ASSERT_TRUE(r.ok()) << r.mensagem();
    EXPECT_TRUE(r.valor());
    EXPECT_EQ(arvore(raiz.caminho()), (Arvore{"ano/", "ano/mes/", "ano/mes/dia.json"}));
    EXPECT_EQ(ler(raiz / "ano/mes/dia.json"), "{\"a\":1}");

    envelhecer(raiz / "ano/mes/dia.json");
    const auto inode = estado(raiz / "ano/mes/dia.json").st_ino;
    r = backup_write(escolhidas, raiz.str(), "ano/mes/dia.json", "{\"a\":1}", false);
    ASSERT_TRUE(r.ok()) << r.mensagem();
    EXPECT_FALSE(r.valor());
    EXPECT_TRUE(envelhecido(raiz / "ano/mes/dia.json")) << "an identical write must not touch the file";
    EXPECT_EQ(estado(raiz / "ano/mes/dia.json").st_ino, inode);

    // Same length, one byte different: written.
    r = backup_write(escolhidas, raiz.str(), "ano/mes/dia.json", "{\"a\":2}", false);
    ASSERT_TRUE(r.ok()) << r.mensagem();
    EXPECT_TRUE(r.valor());
    EXPECT_EQ(ler(raiz / "ano/mes/dia.json"), "{\"a\":2}");
    EXPECT_FALSE(envelhecido(raiz / "ano/mes/dia.json"));
    // A prefix of the current content is a different content.
    r = backup_write(escolhidas, raiz.str(), "ano/mes/dia.json", "{\"a\"", false);
    ASSERT_TRUE(r.ok() && r.valor());
    EXPECT_EQ(ler(raiz / "ano/mes/dia.json"), "{\"a\"");
}

TEST(BackupWrite, EmptyDataWritesAnEmptyFileOnce) {
    PastaTemporaria raiz;
    Escolhidas escolhidas{raiz.str()};
    gravar(raiz / "cheio.txt", "algo");
    for (bool binary : {false, true}) {
        const std::string nome = binary ? "vazio.bin" : "vazio.txt";
        auto r = backup_write(escolhidas, raiz.str(), nome, "", binary);
        ASSERT_TRUE(r.ok()) << r.mensagem();
        EXPECT_TRUE(r.valor());
        EXPECT_EQ(ler(raiz / nome), "");
        r = backup_write(escolhidas, raiz.str(), nome, "", binary);
        ASSERT_TRUE(r.ok());
        EXPECT_FALSE(r.valor()) << "already empty";
    }
    auto r = backup_write(escolhidas, raiz.str(), "cheio.txt", "", false);
    ASSERT_TRUE(r.ok() && r.valor());
    EXPECT_EQ(ler(raiz / "cheio.txt"), "");
}

// Bytes the bridge already decoded from strict Base64 get the answers and
// the file the Base64 text itself gets.
TEST(BackupWrite, DecodedBytesAnswerAsTheirBase64Text) {
    PastaTemporaria raiz;
    Escolhidas escolhidas{raiz.str()};
    fs::create_directory(raiz / "pasta.bin");
    const std::string bytes("\x00\xff" "binario\n", 11);
    struct Passo {
        const char* quem;
        std::string root;
        std::string rel;
        std::string bytes;
    };
    const Passo passos[] = {
        {"a missing folder", raiz.str() + "/nao", "a.bin", bytes},
        {"a path that leaves the folder", raiz.str(), "../a.bin", bytes},
        {"a new file, with its parents", raiz.str(), "novo/a.bin", bytes},
        {"the same bytes again", raiz.str(), "novo/a.bin", bytes},
        {"other bytes of the same length", raiz.str(), "novo/a.bin", std::string("\x01\xff" "binario\n", 11)},
        {"a folder in the file's place", raiz.str(), "pasta.bin", bytes},
        {"an empty file", raiz.str(), "vazio.bin", ""},
    };
    PastaTemporaria espelho;
    fs::create_directory(espelho / "pasta.bin");
    escolhidas.lembrar(espelho.str());
    for (const Passo& passo : passos) {
        std::string root_espelho = passo.root;
        root_espelho.replace(0, raiz.str().size(), espelho.str());
        std::string texto(sodium_base64_encoded_len(passo.bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
        sodium_bin2base64(texto.data(), texto.size(), reinterpret_cast<const unsigned char*>(passo.bytes.data()),
                          passo.bytes.size(), sodium_base64_VARIANT_ORIGINAL);
        texto.pop_back();
        const auto esperado = backup_write(escolhidas, root_espelho, passo.rel, texto, true);
        const auto obtido = backup_write_decoded(escolhidas, passo.root, passo.rel, passo.bytes);
        ASSERT_EQ(obtido.ok(), esperado.ok()) << passo.quem;
        if (esperado.ok()) EXPECT_EQ(obtido.valor(), esperado.valor()) << passo.quem;
        else EXPECT_EQ(obtido.mensagem(), esperado.mensagem()) << passo.quem;
    }
    EXPECT_EQ(arvore(raiz.caminho()), arvore(espelho.caminho()));
    EXPECT_EQ(ler(raiz / "novo/a.bin"), ler(espelho / "novo/a.bin"));
    EXPECT_EQ(ler(raiz / "novo/a.bin"), std::string("\x01\xff" "binario\n", 11));
}

TEST(BackupWrite, FileSystemRefusalsPassTheirOwnText) {
    PastaTemporaria raiz;
    Escolhidas escolhidas{raiz.str()};
    fs::create_directories(raiz / "sub/interna");
    gravar(raiz / "arquivo.txt", "x");
    struct Caso {
        std::string rel;
        int erro;
    };
    const Caso casos[] = {
        {"sub", EISDIR},            // an existing folder where the file would go
        {"sub/interna/", EISDIR},
        {"arquivo.txt/novo.txt", ENOTDIR},  // a file where a folder would go
        {"arquivo.txt/a/b.txt", ENOTDIR},
        {std::string(300, 'n'), ENAMETOOLONG},
    };
    const Arvore antes = arvore(raiz.caminho());
    for (const auto& caso : casos) {
        auto r = backup_write(escolhidas, raiz.str(), caso.rel, "novo", false);
        ASSERT_FALSE(r.ok()) << caso.rel;
        EXPECT_EQ(r.mensagem(), std::strerror(caso.erro)) << caso.rel;
    }
    EXPECT_EQ(arvore(raiz.caminho()), antes);
    EXPECT_EQ(ler(raiz / "arquivo.txt"), "x");
}

// A rewritten file keeps its read and write bits and loses every other: a
// page must never leave a program, or a setuid one, behind.
TEST(BackupWrite, KeepsTheOldReadAndWriteBitsOnlyAndGivesNewFilesTheUmasksDefault) {
    PastaTemporaria raiz;
    Escolhidas escolhidas{raiz.str()};
    const struct {
        mode_t antes;
        mode_t depois;
    } casos[] = {
        {0600, 0600}, {0640, 0640}, {0444, 0444}, {0755, 0644}, {0711, 0600},
        {04755, 0644}, {02755, 0644}, {01777, 0666}, {06777, 0666},
    };
    for (const auto& caso : casos) {
        const auto nome = "modo-" + std::to_string(caso.antes) + ".txt";
        gravar(raiz / nome, "velho");
        ASSERT_EQ(::chmod((raiz / nome).c_str(), caso.antes), 0);
        ASSERT_EQ(estado(raiz / nome).st_mode & 07777, caso.antes) << "the fixture could not set the mode";
        auto r = backup_write(escolhidas, raiz.str(), nome, "novo", false);
        ASSERT_TRUE(r.ok()) << r.mensagem();
        EXPECT_TRUE(r.valor());
        EXPECT_EQ(ler(raiz / nome), "novo");
        EXPECT_EQ(estado(raiz / nome).st_mode & 07777, caso.depois) << nome;
    }

    const mode_t anterior = ::umask(027);
    auto r = backup_write(escolhidas, raiz.str(), "novo/arquivo.txt", "novo", false);
    ::umask(anterior);
    ASSERT_TRUE(r.ok()) << r.mensagem();
    EXPECT_EQ(estado(raiz / "novo/arquivo.txt").st_mode & 07777, mode_t{0640});
    EXPECT_EQ(estado(raiz / "novo").st_mode & 07777, mode_t{0750}) << "folders: 0777 under the umask";
}

// Links below the folder are never followed, wherever they point: the write
// must not land outside the folder, nor reach a file under a second name.
TEST(BackupWriteLinks, ALinkOnTheWayIsRefusedBeforeAnySideEffect) {
    PastaTemporaria raiz;
    Escolhidas escolhidas{raiz.str()};
    PastaTemporaria fora;
    gravar(fora / "segredo.txt", "intocado");
    fs::create_directory(raiz / "interna");
    gravar(raiz / "interna/alvo.txt", "dentro");
    fs::create_directory_symlink(fora.caminho(), raiz / "para-fora");
    fs::create_directory_symlink(raiz / "interna", raiz / "atalho");
    fs::create_directory_symlink("interna", raiz / "atalho-relativo");
    fs::create_symlink(fora / "segredo.txt", raiz / "arquivo-fora");
    fs::create_symlink(raiz / "interna/alvo.txt", raiz / "arquivo-dentro");
    fs::create_symlink(fora / "ainda-nao-existe.txt", raiz / "quebrado");
    fs::create_directory_symlink(fora.caminho(), raiz / "interna/funda");

    const std::string rels[] = {
        "para-fora/segredo.txt", "para-fora/novo/arquivo.txt", "atalho/alvo.txt", "atalho/novo.txt",
        "atalho-relativo/x.txt", "arquivo-fora",  "arquivo-dentro",              "quebrado",
        "interna/funda/segredo.txt", "interna\\funda\\z\\y.txt",
    };
    const Arvore raiz_antes = arvore(raiz.caminho());
    const Arvore fora_antes = arvore(fora.caminho());
    for (const auto& rel : rels) {
        for (bool binary : {false, true}) {
            // Invalid Base64 too: the path is judged first.
            auto r = backup_write(escolhidas, raiz.str(), rel, binary ? "QQ" : "invasor", binary);
            ASSERT_FALSE(r.ok()) << rel;
            EXPECT_EQ(r.mensagem(), "Caminho inválido no backup.") << rel;
        }
    }
    EXPECT_EQ(arvore(raiz.caminho()), raiz_antes);
    EXPECT_EQ(arvore(fora.caminho()), fora_antes);
    EXPECT_EQ(ler(fora / "segredo.txt"), "intocado");
    EXPECT_EQ(ler(raiz / "interna/alvo.txt"), "dentro");
    EXPECT_TRUE(fs::is_symlink(raiz / "arquivo-dentro"));
}

// Picked through a link, the folder is the one the link led to then.
TEST(BackupWriteLinks, TheFolderItselfMayBePickedThroughALink) {
    PastaTemporaria base;
    fs::create_directory(base / "real");
    fs::create_directory_symlink(base / "real", base / "link");
    Escolhidas escolhidas{(base / "link").string(), (base / "real").string()};
    auto r = backup_write(escolhidas, (base / "link").string(), "a/b.txt", "por link", false);
    ASSERT_TRUE(r.ok()) << r.mensagem();
    EXPECT_EQ(ler(base / "real/a/b.txt"), "por link");
    // The same file through the real name: already identical.
    r = backup_write(escolhidas, (base / "real").string(), "a/b.txt", "por link", false);
    ASSERT_TRUE(r.ok());
    EXPECT_FALSE(r.valor());
}

// RLIMIT_FSIZE makes a real write fail half-way, with the system's own
// EFBIG, without needing a full disk.
class LimiteDeTamanho {
public:
    explicit LimiteDeTamanho(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &anterior_);
        sinal_anterior_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit novo = anterior_;
        novo.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &novo);
    }
    ~LimiteDeTamanho() {
        ::setrlimit(RLIMIT_FSIZE, &anterior_);
        std::signal(SIGXFSZ, sinal_anterior_);
    }

private:
    rlimit anterior_{};
    void (*sinal_anterior_)(int) = SIG_DFL;
};

TEST(BackupWriteFailure, AFailedWriteKeepsTheOldFileAndLeavesNoTemporaryFile) {
    PastaTemporaria raiz;
    Escolhidas escolhidas{raiz.str()};
    const std::string velho(10000, 'v');
    gravar(raiz / "dados/arquivo.bin", velho);
    ASSERT_EQ(::chmod((raiz / "dados/arquivo.bin").c_str(), 0600), 0);
    envelhecer(raiz / "dados/arquivo.bin");
    Result<bool> r = false;
    {
        LimiteDeTamanho limite(64 * 1024);
        r = backup_write(escolhidas, raiz.str(), "dados/arquivo.bin", std::string(1 << 20, 'n'), false);
    }
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.mensagem(), std::strerror(EFBIG));
    EXPECT_EQ(ler(raiz / "dados/arquivo.bin"), velho);
    EXPECT_TRUE(envelhecido(raiz / "dados/arquivo.bin"));
    EXPECT_EQ(estado(raiz / "dados/arquivo.bin").st_mode & 07777, mode_t{0600});
    EXPECT_EQ(arvore(raiz.caminho()), (Arvore{"dados/", "dados/arquivo.bin"})) << listar(arvore(raiz.caminho()));

    // A new file that fails is not left behind half-written either.
    {
        LimiteDeTamanho limite(64 * 1024);
        r = backup_write(escolhidas, raiz.str(), "dados/novo.bin", std::string(1 << 20, 'n'), false);
    }
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(arvore(raiz.caminho()), (Arvore{"dados/", "dados/arquivo.bin"})) << listar(arvore(raiz.caminho()));
}

TEST(BackupWriteFailure, SuccessfulWritesLeaveOnlyTheirTargets) {
    PastaTemporaria raiz;
    Escolhidas escolhidas{raiz.str()};
    const std::string grande(3 << 20, 'g');
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(backup_write(escolhidas, raiz.str(), "p/grande.bin", grande + std::to_string(i), false).ok());
        ASSERT_TRUE(backup_write(escolhidas, raiz.str(), "p/pequeno.txt", std::to_string(i), false).ok());
    }
    EXPECT_EQ(arvore(raiz.caminho()), (Arvore{"p/", "p/grande.bin", "p/pequeno.txt"}))
        << listar(arvore(raiz.caminho()));
    EXPECT_EQ(ler(raiz / "p/grande.bin"), grande + "2");
}

}  // namespace
}  // namespace quadrel::testing
