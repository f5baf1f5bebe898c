// backup_write against Win32 file semantics: names that differ only in case
// are one file, a link or junction under the folder that leads out of it is
// refused, and a target another program holds open keeps its old content
// with the system's own reason and no temporary file left behind.
#include <gtest/gtest.h>
#include <windows.h>
#include <winioctl.h>

#include <cctype>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "../../backup/support/backup_fixture.h"
#include "../../backup/support/escolhidas.h"
#include "backup/backup_commands.h"
#include "backup/erro_sistema.h"

namespace quadrel::testing {
namespace {

constexpr const char* CAMINHO_INVALIDO = "Caminho inválido no backup.";

std::string texto_do_sistema(DWORD erro) {
    const std::string texto = backup::erro_do_sistema(static_cast<int>(erro)).mensagem;
    // A number instead of the system's sentence would tell the user nothing.
    EXPECT_NE(texto.rfind("Error ", 0), 0u) << erro;
    return texto;
}

// A junction (mount point) at "onde" to the folder "alvo", the way mklink /J
// makes one: the reparse data set on an empty folder.
bool criar_juncao(const fs::path& onde, const fs::path& alvo) {
    if (!::CreateDirectoryW(onde.c_str(), nullptr)) return false;
    const HANDLE pasta =
        ::CreateFileW(onde.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (pasta == INVALID_HANDLE_VALUE) return false;
    const std::wstring destino = L"\\??\\" + fs::absolute(alvo).wstring();
    const auto bytes_destino = static_cast<USHORT>(destino.size() * sizeof(wchar_t));
    // ReparseTag, ReparseDataLength, Reserved; then the mount point's
    // substitute name offset/length, print name offset/length and the names.
    std::vector<unsigned char> dados(8 + 8 + bytes_destino + 2 * sizeof(wchar_t));
    const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
    const auto comprimento = static_cast<USHORT>(dados.size() - 8);
    const USHORT campos[] = {0, bytes_destino, static_cast<USHORT>(bytes_destino + sizeof(wchar_t)), 0};
    std::memcpy(dados.data(), &tag, 4);
    std::memcpy(dados.data() + 4, &comprimento, 2);
    std::memcpy(dados.data() + 8, campos, sizeof campos);
    std::memcpy(dados.data() + 16, destino.data(), bytes_destino);
    DWORD devolvidos = 0;
    const BOOL feito = ::DeviceIoControl(pasta, FSCTL_SET_REPARSE_POINT, dados.data(),
                                         static_cast<DWORD>(dados.size()), nullptr, 0, &devolvidos, nullptr);
    ::CloseHandle(pasta);
    return feito;
}

TEST(BackupWriteWindows, NamesThatDifferOnlyInCaseAreOneFile) {
    PastaTemporaria raiz;
    Escolhidas escolhidas{raiz.str()};
    auto r = backup_write(escolhidas, raiz.str(), "Pasta/Notas.TXT", "um", false);
    ASSERT_TRUE(r.ok()) << r.mensagem();
    EXPECT_TRUE(r.valor());
    // The same file by other spellings of the folder and of the names.
    for (const std::string& root : {raiz.str(), raiz.str() + "\\", fs::path(raiz.str()).generic_string()}) {
        auto igual = backup_write(escolhidas, root, "pasta\\notas.txt", "um", false);
        ASSERT_TRUE(igual.ok()) << root << ": " << igual.mensagem();
        EXPECT_FALSE(igual.valor()) << root;
    }
    ASSERT_TRUE(backup_write(escolhidas, raiz.str(), "PASTA/notas.txt", "dois", false).ok());
    EXPECT_EQ(arvore(raiz.caminho()), (std::set<std::string>{"Pasta/", "Pasta/Notas.TXT"}));
    EXPECT_EQ(ler(raiz / "Pasta/Notas.TXT"), "dois");
}

// Only a folder the user picked, in any case and with either separator, is
// a backup folder; what a dialog could not have returned is never remembered.
TEST(BackupWriteWindows, OnlyAPickedFolderIsABackupFolder) {
    PastaTemporaria base;
    fs::create_directory(base / "pasta");
    fs::create_directory(base / "outra");
    gravar(base / "arquivo", "x");
    const std::string drive_relativo = base.str().substr(0, 2) + "pasta";  // "C:pasta"
    Escolhidas escolhidas{(base / "pasta").string(), "pasta", drive_relativo, (base / "arquivo").string(),
                          (base / "sumiu").string()};
    for (const std::string& root : {std::string("pasta"), drive_relativo, (base / "arquivo").string(),
                                    (base / "sumiu").string(), (base / "outra").string(), base.str()}) {
        auto r = backup_write(escolhidas, root, "a.txt", "x", false);
        ASSERT_FALSE(r.ok()) << root;
        EXPECT_EQ(r.mensagem(), "Pasta de backup não encontrada.") << root;
    }
    std::string maiusculas = (base / "pasta").string();
    for (auto& c : maiusculas) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const std::string& root : {(base / "pasta").string(), (base / "pasta").string() + "\\", maiusculas})
        EXPECT_TRUE(backup_write(escolhidas, root, "a.txt", "x", false).ok()) << root;
    EXPECT_EQ(arvore(base.caminho()), (std::set<std::string>{"arquivo", "outra/", "pasta/", "pasta/a.txt"}));
}

TEST(BackupWriteWindows, FileSystemRefusalsPassTheSystemsOwnText) {
    PastaTemporaria raiz;
    Escolhidas escolhidas{raiz.str()};
    fs::create_directories(raiz / "sub/interna");
    gravar(raiz / "arquivo.txt", "velho");
    const struct {
        std::string rel;
        DWORD erro;
    } casos[] = {
        {"sub", ERROR_ACCESS_DENIED},                // a folder where the file should be
        {"arquivo.txt/x", ERROR_PATH_NOT_FOUND},     // a file where a folder should be
    };
    for (const auto& caso : casos) {
        auto r = backup_write(escolhidas, raiz.str(), caso.rel, "novo", false);
        ASSERT_FALSE(r.ok()) << caso.rel;
        EXPECT_EQ(r.mensagem(), texto_do_sistema(caso.erro)) << caso.rel;
    }
    // No name at all is the host's refusal, not the system's: it names no file.
    EXPECT_EQ(backup_write(escolhidas, raiz.str(), "", "novo", false).mensagem(), "Caminho inválido no backup.");
    EXPECT_EQ(ler(raiz / "arquivo.txt"), "velho");
    EXPECT_EQ(arvore(raiz.caminho()), (std::set<std::string>{"arquivo.txt", "sub/", "sub/interna/"}));
}

TEST(BackupWriteWindows, ATargetHeldOpenKeepsItsOldContentAndLeavesNoTemporaryFile) {
    PastaTemporaria raiz;
    Escolhidas escolhidas{raiz.str()};
    const std::string velho(100000, 'v');
    gravar(raiz / "dados/arquivo.bin", velho);
    // Another program reading it without letting anyone replace or delete it.
    const HANDLE outro = ::CreateFileW((raiz / "dados/arquivo.bin").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(outro, INVALID_HANDLE_VALUE);
    auto r = backup_write(escolhidas, raiz.str(), "dados/arquivo.bin", std::string(200000, 'n'), false);
    ::CloseHandle(outro);
    ASSERT_FALSE(r.ok());
    // Windows answers a replaced name that is open without sharing with one of these.
    EXPECT_TRUE(r.mensagem() == texto_do_sistema(ERROR_ACCESS_DENIED) ||
                r.mensagem() == texto_do_sistema(ERROR_SHARING_VIOLATION))
        << r.mensagem();
    EXPECT_EQ(ler(raiz / "dados/arquivo.bin"), velho);
    EXPECT_EQ(arvore(raiz.caminho()), (std::set<std::string>{"dados/", "dados/arquivo.bin"}));

    // Once the other program lets go, the same write goes through.
    auto depois = backup_write(escolhidas, raiz.str(), "dados/arquivo.bin", std::string(200000, 'n'), false);
    ASSERT_TRUE(depois.ok()) << depois.mensagem();
    EXPECT_EQ(ler(raiz / "dados/arquivo.bin"), std::string(200000, 'n'));
    EXPECT_EQ(arvore(raiz.caminho()), (std::set<std::string>{"dados/", "dados/arquivo.bin"}));
}

TEST(BackupWriteWindows, AJunctionOrLinkOutOfTheFolderIsRefused) {
    PastaTemporaria raiz;
    Escolhidas escolhidas{raiz.str()};
    PastaTemporaria fora;
    gravar(fora / "segredo.txt", "intacto");
    fs::create_directory(raiz / "interna");
    if (!criar_juncao(raiz / "juncao", fora.caminho()))
        GTEST_SKIP() << "this system cannot make a junction (error " << ::GetLastError() << ")";
    std::vector<std::string> rels = {"juncao/segredo.txt", "juncao/novo.txt", "juncao/nova/pasta/x.txt",
                                     "JUNCAO/segredo.txt"};
    std::error_code sem_link;
    fs::create_directory_symlink(fora.caminho(), raiz / "interna/link", sem_link);
    if (!sem_link) rels.push_back("interna/link/segredo.txt");
    for (const auto& rel : rels) {
        auto r = backup_write(escolhidas, raiz.str(), rel, "substituido", false);
        ASSERT_FALSE(r.ok()) << rel;
        EXPECT_EQ(r.mensagem(), CAMINHO_INVALIDO) << rel;
    }
    EXPECT_EQ(ler(fora / "segredo.txt"), "intacto");
    EXPECT_EQ(arvore(fora.caminho()), (std::set<std::string>{"segredo.txt"}));
    // The backup folder itself may be picked through one: the folder it led to then.
    escolhidas.lembrar((raiz / "juncao").string());
    auto pela_juncao = backup_write(escolhidas, (raiz / "juncao").string(), "novo.txt", "dentro", false);
    ASSERT_TRUE(pela_juncao.ok()) << pela_juncao.mensagem();
    EXPECT_EQ(ler(fora / "novo.txt"), "dentro");
    // A picked folder swapped for a junction afterwards is not found.
    fs::create_directory(raiz / "escolhida");
    escolhidas.lembrar((raiz / "escolhida").string());
    fs::remove(raiz / "escolhida");
    ASSERT_TRUE(criar_juncao(raiz / "escolhida", fora.caminho()));
    auto trocada = backup_write(escolhidas, (raiz / "escolhida").string(), "trocada.txt", "x", false);
    ASSERT_FALSE(trocada.ok());
    EXPECT_EQ(trocada.mensagem(), "Pasta de backup não encontrada.");
    EXPECT_FALSE(fs::exists(fora / "trocada.txt"));
}

}  // namespace
}  // namespace quadrel::testing
