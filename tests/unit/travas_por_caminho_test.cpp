// Overlapping backup_write calls: one target ends as exactly one complete
// version; different targets in new folders all succeed; the lock table
// empties again.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>

#include "../backup/support/backup_fixture.h"
#include "../backup/support/escolhidas.h"
#include "backup/backup_commands.h"
#include "backup/travas_por_caminho.h"

namespace quadrel::testing {
namespace {

constexpr int ESCRITORES = 50;

// Distinct in length and in every byte, so a mix of two is never one of them.
std::string versao(int i) { return std::string(64 * 1024 + static_cast<std::size_t>(i) * 997, static_cast<char>('A' + i % 50)); }

template <class Corpo>
void ao_mesmo_tempo(int quantos, Corpo corpo) {
    std::latch largada(quantos);
    std::vector<std::thread> threads;
    for (int i = 0; i < quantos; ++i)
        threads.emplace_back([&, i] {
            largada.arrive_and_wait();
            corpo(i);
        });
    for (auto& t : threads) t.join();
}

TEST(BackupConcorrencia, FiftyWritesToOneFileLeaveExactlyOneWholeVersion) {
    PastaTemporaria raiz;
    Escolhidas escolhidas{raiz.str()};
    gravar(raiz / "alvo/dados.bin", "anterior");
    std::vector<std::optional<std::string>> erros(ESCRITORES);
    ao_mesmo_tempo(ESCRITORES, [&](int i) {
        auto r = backup_write(escolhidas, raiz.str(), "alvo/dados.bin", versao(i), false);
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
    Escolhidas escolhidas{raiz.str()};
    std::vector<std::optional<std::string>> erros(ESCRITORES);
    ao_mesmo_tempo(ESCRITORES, [&](int i) {
        auto r = backup_write(escolhidas, raiz.str(), "nova/sub/arquivo-" + std::to_string(i) + ".txt", versao(i), false);
        if (!r.ok()) erros[i] = r.mensagem();
    });
    for (int i = 0; i < ESCRITORES; ++i) {
        EXPECT_EQ(erros[i], std::nullopt) << "writer " << i;
        EXPECT_EQ(ler(raiz / ("nova/sub/arquivo-" + std::to_string(i) + ".txt")), versao(i)) << i;
    }
    EXPECT_EQ(arvore(raiz.caminho()).size(), std::size_t{ESCRITORES + 2});
    EXPECT_EQ(backup::travas_de_escrita().entradas(), 0u);
}

// The attack of a local program on a large write: the picked folder itself
// swapped for a link to another folder, back and forth, while writes run.
// Each write opened the folder once, by its real path and with no link on
// the way, so it lands in the picked folder wherever that is at the moment,
// or is refused; never a byte in the other folder.
TEST(BackupConcorrencia, AFolderSwappedForALinkWhileWritesRunSendsNothingOutside) {
    PastaTemporaria base;
    PastaTemporaria outra;
    fs::create_directory(base / "escolhida");
    const std::string root = (base / "escolhida").string();
    Escolhidas escolhidas{root};
    std::error_code sem_link;
    fs::create_directory_symlink(outra.caminho(), base / "prova", sem_link);
    if (sem_link) GTEST_SKIP() << "no directory links on this system: " << sem_link.message();
    fs::remove(base / "prova");
    std::atomic<bool> parar{false};
    std::atomic<int> trocas{0};
    std::thread trocador([&] {
        while (!parar) {
            fs::rename(base / "escolhida", base / "guardada");
            fs::create_directory_symlink(outra.caminho(), base / "escolhida");
            std::this_thread::yield();
            fs::remove(base / "escolhida");
            fs::rename(base / "guardada", base / "escolhida");
            ++trocas;
        }
    });
    constexpr int ESCRITORES_DA_TROCA = 4;
    constexpr int MINIMO_DE_TROCAS = 200;
    constexpr int MINIMO_DE_ESCRITAS = 40;
    std::vector<int> escritas(ESCRITORES_DA_TROCA, 0);
    std::vector<int> recusadas(ESCRITORES_DA_TROCA, 0);
    std::vector<std::optional<std::string>> erros(ESCRITORES_DA_TROCA);
    ao_mesmo_tempo(ESCRITORES_DA_TROCA, [&](int i) {
        for (int n = 0; !erros[i] && (n < MINIMO_DE_ESCRITAS || trocas < MINIMO_DE_TROCAS); ++n) {
            auto r = backup_write(escolhidas, root, "sub-" + std::to_string(i) + "/arquivo-" + std::to_string(n % 3),
                                  versao(n % 50) + std::string(1 << 20, 'x'), false);
            if (r.ok())
                ++escritas[i];
            else if (r.mensagem() == "Pasta de backup não encontrada.")
                ++recusadas[i];
            else
                erros[i] = r.mensagem();
        }
    });
    parar = true;
    trocador.join();
    for (int i = 0; i < ESCRITORES_DA_TROCA; ++i) {
        EXPECT_EQ(erros[i], std::nullopt) << "writer " << i;
        EXPECT_GT(escritas[i] + recusadas[i], 0) << "writer " << i;
    }
    EXPECT_GE(trocas.load(), MINIMO_DE_TROCAS);
    EXPECT_TRUE(arvore(outra.caminho()).empty()) << listar(arvore(outra.caminho()));
    // Everything that was written is in the picked folder, whole.
    for (const auto& nome : arvore(base / "escolhida")) {
        if (nome.back() == '/') continue;
        auto conteudo = ler(base / "escolhida" / nome);
        ASSERT_TRUE(conteudo) << nome;
        ASSERT_GE(conteudo->size(), versao(0).size() + (1u << 20)) << nome;
        const int qual = static_cast<int>((conteudo->size() - (1u << 20) - versao(0).size()) / 997);
        EXPECT_EQ(*conteudo, versao(qual) + std::string(1 << 20, 'x')) << nome;
    }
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
            while (agora > visto && !maximo.compare_exchange_weak(visto, agora)) {
            }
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
        EXPECT_EQ(travas.entradas(), 2u);
    }
    EXPECT_EQ(travas.entradas(), 0u);
}

}  // namespace
}  // namespace quadrel::testing
