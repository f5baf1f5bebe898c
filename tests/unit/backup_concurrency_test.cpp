// Overlapping backup_write calls: one target ends as exactly one complete
// version; different targets in new folders all succeed; the lock table
// empties again.
#include <gtest/gtest.h>

#include <latch>
#include <thread>

#include "../backup/support/backup_fixture.h"
#include "backup/backup_commands.h"
#include "backup/travas_por_caminho.h"

namespace quadrel::testing {
namespace {

// versao() picks its letter with i % 50, so 50 is the most writers that still get a letter each,
// from 'A' for 0 to 'r' for 49. A writer 50 would repeat the 'A' of writer 0 and differ from it in
// length alone.
constexpr int ESCRITORES = 50;

// Distinct in length and in every byte, so a mix of two is never one of them.
std::string versao(int i) { return std::string(64 * 1024 + static_cast<std::size_t>(i) * 997, static_cast<char>('A' + i % 50)); }

template <class Corpo>
void ao_mesmo_tempo(int quantos, Corpo corpo) {
    // The latch counts one arrival per thread, so none runs corpo until the last has started.
    // Without it the early threads could finish before the later ones exist, and the calls would
    // hardly overlap.
    std::latch largada(quantos);
    std::vector<std::thread> threads;
    for (int i = 0; i < quantos; ++i)
        threads.emplace_back([&, i] {
            largada.arrive_and_wait();
            corpo(i);
        });
    // The threads hold references to largada and corpo, so they must end before this function
    // returns. Joining also lets the caller read what they stored without a lock.
    for (auto& t : threads) t.join();
}

TEST(BackupConcorrencia, FiftyWritesToOneFileLeaveExactlyOneWholeVersion) {
    PastaTemporaria raiz;
    gravar(raiz / "alvo/dados.bin", "anterior");
    // One slot per writer, sized up front: each thread touches only its own element, so no lock is
    // needed.
    std::vector<std::optional<std::string>> erros(ESCRITORES);
    ao_mesmo_tempo(ESCRITORES, [&](int i) {
        auto r = backup_write(raiz.str(), "alvo/dados.bin", versao(i), false);
        // The file never already holds writer i's content, as it starts as "anterior" and every
        // version is different, so each write must answer true.
        if (!r.ok()) erros[i] = r.mensagem();
        else if (!r.valor()) erros[i] = "answered false although the content differed";
    });
    for (int i = 0; i < ESCRITORES; ++i) EXPECT_EQ(erros[i], std::nullopt) << "writer " << i;

    auto final = ler(raiz / "alvo/dados.bin");
    ASSERT_TRUE(final);
    int iguais = 0;
    for (int i = 0; i < ESCRITORES; ++i) iguais += (*final == versao(i));
    EXPECT_EQ(iguais, 1) << "final size " << final->size();
    EXPECT_EQ(arvore(raiz.caminho()), (std::set<std::string>{"alvo/", "alvo/dados.bin"}))
        << listar(arvore(raiz.caminho()));
    EXPECT_EQ(backup::travas_de_escrita().entradas(), 0u);
}

TEST(BackupConcorrencia, WritesIntoTheSameNewFoldersAllSucceed) {
    PastaTemporaria raiz;
    std::vector<std::optional<std::string>> erros(ESCRITORES);
    ao_mesmo_tempo(ESCRITORES, [&](int i) {
        auto r = backup_write(raiz.str(), "nova/sub/arquivo-" + std::to_string(i) + ".txt", versao(i), false);
        if (!r.ok()) erros[i] = r.mensagem();
    });
    for (int i = 0; i < ESCRITORES; ++i) {
        EXPECT_EQ(erros[i], std::nullopt) << "writer " << i;
        EXPECT_EQ(ler(raiz / ("nova/sub/arquivo-" + std::to_string(i) + ".txt")), versao(i)) << i;
    }
    // The 50 files plus the entries "nova/" and "nova/sub/", 52 in all.
    EXPECT_EQ(arvore(raiz.caminho()).size(), std::size_t{ESCRITORES + 2});
    EXPECT_EQ(backup::travas_de_escrita().entradas(), 0u);
}

TEST(TravasPorCaminho, OnePathIsHeldByOneThreadAtATime) {
    backup::TravasPorCaminho travas;
    std::atomic<int> dentro{0};
    std::atomic<int> maximo{0};
    ao_mesmo_tempo(8, [&](int) {
        for (int volta = 0; volta < 2000; ++volta) {
            auto guarda = travas.travar("/raiz/mesmo.txt");
            int agora = ++dentro;
            int visto = maximo.load();
            // A failed exchange reloads visto, so the loop ends once maximo is at least agora,
            // whichever thread raised it.
            while (agora > visto && !maximo.compare_exchange_weak(visto, agora)) {
            }
            // Yielding while the path is held invites another thread in, which would push maximo
            // to 2 if the lock let it through. guarda is released at the end of the loop body,
            // after dentro has dropped.
            std::this_thread::yield();
            --dentro;
        }
    });
    EXPECT_EQ(maximo.load(), 1);
    EXPECT_EQ(travas.entradas(), 0u);
}

TEST(TravasPorCaminho, OtherPathsDoNotWaitAndEntriesGoWhenReleased) {
    backup::TravasPorCaminho travas;
    {
        auto a = travas.travar("/raiz/a.txt");
        // Would deadlock if paths shared a lock.
        auto b = travas.travar("/raiz/b.txt");
        EXPECT_EQ(travas.entradas(), 2u);
        // Many other paths come and go while these are held.
        for (int i = 0; i < 1000; ++i) auto c = travas.travar("/raiz/outro-" + std::to_string(i));
        // Each c is released at the end of its own iteration, leaving just a and b.
        EXPECT_EQ(travas.entradas(), 2u);
    }
    EXPECT_EQ(travas.entradas(), 0u);
}

}  // namespace
}  // namespace quadrel::testing
