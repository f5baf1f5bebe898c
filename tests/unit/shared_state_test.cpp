// The two managed states under contention, as the threads that share them use
// them: background passes and probe runs replace and take while the page's
// commands and the link router do the same. Whatever the interleaving, a
// stored value is taken whole and at most once.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "deeplink/nativo/convite_pendente.h"
#include "update/pronta.h"

namespace quadrel::testing {
namespace {

constexpr int PRODUTORES = 3;
constexpr int CONSUMIDORES = 3;
constexpr int VOLTAS = 3000;

// Producers store values no other producer makes; consumers take and report
// what they got. Returns every taken value, and fails on one taken twice.
template <class Guardar, class Tomar>
std::multiset<std::string> disputar(Guardar guardar, Tomar tomar) {
    std::latch largada(PRODUTORES + CONSUMIDORES);
    std::atomic<int> produtores_ativos{PRODUTORES};
    std::mutex mutex;
    std::multiset<std::string> tomados;
    std::vector<std::thread> threads;
    for (int p = 0; p < PRODUTORES; ++p)
        threads.emplace_back([&, p] {
            largada.arrive_and_wait();
            for (int i = 0; i < VOLTAS; ++i) guardar("p" + std::to_string(p) + "-" + std::to_string(i));
            --produtores_ativos;
        });
    for (int c = 0; c < CONSUMIDORES; ++c)
        threads.emplace_back([&] {
            largada.arrive_and_wait();
            std::vector<std::string> meus;
            // One more take after the producers stopped, so the last value is not left behind.
            for (bool ultima = false; !ultima;) {
                ultima = produtores_ativos.load() == 0;
                if (auto v = tomar()) meus.push_back(*v);
            }
            std::lock_guard lock(mutex);
            tomados.insert(meus.begin(), meus.end());
        });
    for (auto& t : threads) t.join();
    for (const auto& v : tomados) EXPECT_EQ(tomados.count(v), 1u) << v << " was taken more than once";
    return tomados;
}

TEST(EstadoCompartilhado, ConvitePendenteGivesEachRoomToOneTakerOnly) {
    nativo::ConvitePendente convite;
    auto tomados = disputar([&](std::string v) { convite.guardar("/room/" + v); },
                            [&]() -> std::optional<std::string> {
                                std::string c = convite.tomar();
                                if (c.empty()) return std::nullopt;
                                return c;
                            });
    EXPECT_FALSE(tomados.empty());
    for (const auto& v : tomados) EXPECT_TRUE(v.starts_with("/room/p")) << v;
    EXPECT_EQ(convite.espiar(), std::nullopt);
}

TEST(EstadoCompartilhado, ProntaGivesEachUpdateWholeToOneTakerOnly) {
    Pronta pronta;
    auto tomados = disputar(
        [&](std::string versao) {
            // The package carries its version, so a mix of two updates shows.
            std::vector<std::uint8_t> pacote(versao.begin(), versao.end());
            pronta.substituir({{versao, "http://127.0.0.1/" + versao, "sig-" + versao}, std::move(pacote)});
        },
        [&]() -> std::optional<std::string> {
            if (!pronta.ocupada()) return std::nullopt;
            auto a = pronta.tomar();
            if (!a) return std::nullopt;
            const std::string versao = a->descritor.versao;
            EXPECT_EQ(a->descritor.url, "http://127.0.0.1/" + versao);
            EXPECT_EQ(a->descritor.assinatura, "sig-" + versao);
            EXPECT_EQ(std::string(a->pacote.begin(), a->pacote.end()), versao);
            return versao;
        });
    EXPECT_FALSE(tomados.empty());
    EXPECT_FALSE(pronta.ocupada());
}

}  // namespace
}  // namespace quadrel::testing
