// A writer process killed with SIGKILL at random moments, over and over:
// after every kill the target holds one of the two versions whole, and the
// next successful write leaves no temporary file behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <random>

#include "support/backup_fixture.h"
#include "support/versoes_de_teste.h"

extern char** environ;

namespace quadrel::testing {
namespace {

constexpr int QUEDAS = 120;

struct Filho {
    pid_t pid = -1;
    int saida = -1;  // read end of the child's stdout
};

Filho iniciar_escritor(const std::string& root, const std::string& rel, const char* modo) {
    int tubo[2];
    if (::pipe2(tubo, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_adddup2(&acoes, tubo[1], STDOUT_FILENO);
    std::string programa = BACKUP_CRASH_WRITER;
    char* argv[] = {programa.data(), const_cast<char*>(root.c_str()), const_cast<char*>(rel.c_str()),
                    const_cast<char*>(modo), nullptr};
    Filho filho;
    int r = ::posix_spawn(&filho.pid, programa.c_str(), &acoes, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&acoes);
    ::close(tubo[1]);
    if (r != 0) {
        ::close(tubo[0]);
        throw std::runtime_error("posix_spawn failed: " + std::string(std::strerror(r)));
    }
    filho.saida = tubo[0];
    return filho;
}

// Blocks until the child has finished this many writes; false if it ended first.
bool esperar_escritas(const Filho& filho, int quantas) {
    char marca;
    for (int i = 0; i < quantas; ++i) {
        ssize_t n;
        do n = ::read(filho.saida, &marca, 1);
        while (n < 0 && errno == EINTR);
        if (n != 1) return false;
    }
    return true;
}

int terminar(Filho& filho, int sinal) {
    if (sinal) ::kill(filho.pid, sinal);
    int estado = 0;
    while (::waitpid(filho.pid, &estado, 0) < 0 && errno == EINTR) {
    }
    ::close(filho.saida);
    return estado;
}

TEST(BackupQueda, KilledWritesLeaveOneWholeVersionAndTheNextWriteCleansUp) {
    PastaTemporaria raiz;
    const std::string rel = "copias/grande.bin";
    const std::string versoes[2] = {versao_grande(0), versao_grande(1)};
    gravar(raiz / rel, versoes[0]);

    std::mt19937 aleatorio(std::random_device{}());
    int com_temporario = 0;  // kills that caught a write half-way
    int com_troca = 0;       // kills after which the other version was in place
    std::string anterior = versoes[0];
    for (int queda = 0; queda < QUEDAS; ++queda) {
        Filho filho = iniciar_escritor(raiz.str(), rel, "alternar");
        // A random point: after zero, one or two finished writes, then a
        // random part of the next write (one takes some tens of ms here).
        const int escritas = std::uniform_int_distribution<int>(0, 2)(aleatorio);
        ASSERT_TRUE(esperar_escritas(filho, escritas)) << "the writer ended on its own, kill " << queda;
        ::usleep(std::uniform_int_distribution<useconds_t>(0, 60000)(aleatorio));
        int estado = terminar(filho, SIGKILL);
        ASSERT_TRUE(WIFSIGNALED(estado) && WTERMSIG(estado) == SIGKILL) << "kill " << queda;

        auto conteudo = ler(raiz / rel);
        ASSERT_TRUE(conteudo) << "target missing after kill " << queda;
        ASSERT_TRUE(*conteudo == versoes[0] || *conteudo == versoes[1])
            << "kill " << queda << " left " << conteudo->size() << " bytes that are neither version";
        com_troca += (*conteudo != anterior);
        anterior = *conteudo;
        com_temporario += (arvore(raiz / "copias").size() > 1);
    }
    std::printf("%d kills: %d caught a temporary file, %d found the other version in place\n", QUEDAS,
                com_temporario, com_troca);
    RecordProperty("kills_with_temporary_file", com_temporario);
    RecordProperty("kills_after_a_swap", com_troca);
    // Without kills that land mid-write this test would prove nothing.
    EXPECT_GT(com_temporario, 0);
    EXPECT_GT(com_troca, 0);

    Filho final = iniciar_escritor(raiz.str(), rel, "final");
    int estado = terminar(final, 0);
    ASSERT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0);
    EXPECT_EQ(ler(raiz / rel), versao_final());
    EXPECT_EQ(arvore(raiz.caminho()), (std::set<std::string>{"copias/", "copias/grande.bin"}))
        << listar(arvore(raiz.caminho()));
}

}  // namespace
}  // namespace quadrel::testing
