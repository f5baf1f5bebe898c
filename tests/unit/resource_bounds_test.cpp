// Long runs of what the page and the update task do all day: 1000 `conectar`
// calls, a stream of progress hook calls during downloads, 10 000 backup
// writes, 1000 large arguments put together from pieces. Once a run is over the process must have as many threads and open
// files as before it, and its heap must not have grown beyond allocator noise.
//
// Measured here, in the test process, rather than in the real program under
// its page: these counters then see only the host's own code (the dispatcher,
// the worker pool, the probe's threads, the HTTP client, the backup writes)
// plus the test's loopback server, which is started before the first count.
// In the real program WebKit's threads, its JavaScript heap and its caches
// move the same counters by megabytes on their own and would hide a leak of a
// few hundred bytes per call.
#include <dirent.h>
#include <malloc.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "../backup/support/backup_fixture.h"
#include "backup/travas_por_caminho.h"
#include "bridge/despachante.h"
#include "bridge/montagem_envio.h"
#include "support/app_fixture.h"
#include "support/recording_reply.h"
#include "support/update_rig.h"
#include "support/update_server.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUADREL_SANITIZER_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QUADREL_SANITIZER_HEAP 1
#endif
#endif
#ifdef QUADREL_SANITIZER_HEAP
// From the sanitizer runtime's allocator interface, whose header GCC does not ship.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace quadrel::testing {
namespace {

using namespace std::chrono_literals;

// Heap growth allowed across a whole run. The runs below make at least 1000
// calls each, so a leak of 64 bytes or more per call always exceeds it, while
// it absorbs what the allocator keeps for itself: the blocks of the worker
// pool's queue, glibc's per-thread arenas and caches, one-off buffers of
// libcurl that stay cached after the warm-up (measured with glibc: up to
// 26 KiB; under the sanitizers' allocator: within 3 KiB).
constexpr long long TOLERANCIA_HEAP = 64 * 1024;

std::size_t entradas_em(const char* pasta) {
    DIR* d = ::opendir(pasta);  // its own descriptor is counted every time alike
    if (!d) return 0;
    std::size_t n = 0;
    while (const dirent* e = ::readdir(d))
        if (e->d_name[0] != '.') ++n;
    ::closedir(d);
    return n;
}

long long heap_em_uso() {
#ifdef QUADREL_SANITIZER_HEAP
    // The sanitizers' allocator replaces malloc; glibc's figures stay at zero.
    return static_cast<long long>(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 m = ::mallinfo2();
    return static_cast<long long>(m.uordblks + m.hblkhd);
#endif
}

struct Recursos {
    std::size_t threads;
    std::size_t descritores;
    long long heap;
};

std::string descrever(const Recursos& r) {
    return std::to_string(r.threads) + " threads, " + std::to_string(r.descritores) + " descriptors, " +
           std::to_string(r.heap) + " heap bytes";
}

// Threads that finished their work still take a moment to exit, and the
// loopback server closes its side of a connection only when it reads the
// end: counted once two readings 100 ms apart agree (at most 20 s).
Recursos medir_quando_estavel() {
    auto ler = [] { return Recursos{entradas_em("/proc/self/task"), entradas_em("/proc/self/fd"), 0}; };
    Recursos anterior = ler();
    const auto limite = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < limite) {
        std::this_thread::sleep_for(100ms);
        Recursos agora = ler();
        if (agora.threads == anterior.threads && agora.descritores == anterior.descritores) break;
        anterior = agora;
    }
    anterior.heap = heap_em_uso();
    return anterior;
}

void esperar_estabilidade_e_comparar(const Recursos& antes, const char* o_que) {
    const Recursos depois = medir_quando_estavel();
    std::printf("[ recursos ] %s: before %s; after %s (heap %+lld bytes)\n", o_que, descrever(antes).c_str(),
                descrever(depois).c_str(), depois.heap - antes.heap);
    EXPECT_LE(depois.threads, antes.threads) << o_que << ": a thread outlived its work";
    EXPECT_LE(depois.descritores, antes.descritores) << o_que << ": a descriptor was left open";
    EXPECT_LE(depois.heap - antes.heap, TOLERANCIA_HEAP) << o_que << ": the heap grew";
}

// The test's log would otherwise grow during the measured run.
void reservar_registro(CallLog& log, std::size_t entradas) {
    std::lock_guard lock(log.mutex);
    log.entries.reserve(entradas);
    log.times.reserve(entradas);
}

std::size_t contar(const std::vector<std::string>& entradas, std::string_view trecho) {
    std::size_t n = 0;
    for (const auto& e : entradas)
        if (e.find(trecho) != std::string::npos) ++n;
    return n;
}

std::shared_ptr<RecordingReply> chamar(const AppHandle& app, const std::string& comando, const std::string& args) {
    auto reply = std::make_shared<RecordingReply>();
    platform::PageCall c{comando, args, "main", {platform::PageOrigin::Kind::Local, "quadrel://localhost/"}, reply};
    if (!despachar(app, c)) ADD_FAILURE() << comando << " was not recognised";
    return reply;
}

// --- conectar ---------------------------------------------------------------

// Rounds of calls as a page would make them, each round waiting for all its
// runs to reach the page: half of them find the service, half get a 503.
void rodadas_de_conectar(AppFixture& f, UpdateServer& servico, int chamadas) {
    constexpr int POR_RODADA = 100;
    for (int feitas = 0; feitas < chamadas; feitas += POR_RODADA) {
        if (feitas < chamadas / 2) servico.serve("/api/version", R"({"version":"1"})");
        else servico.fail("/api/version", 503, "indisponível");
        f.platform->log->clear();
        for (int i = 0; i < POR_RODADA; ++i) {
            auto reply = chamar(f.app, "conectar", "{}");
            auto resposta = reply->wait(0ms);
            ASSERT_TRUE(resposta && resposta->ok && resposta->text == "null") << "conectar answers at once";
        }
        const bool todas = f.platform->log->wait_until(
            [](const std::vector<std::string>& e) {
                return contar(e, "main: navigate ") + contar(e, "window.mostrarErro(") >= POR_RODADA;
            },
            60s);
        ASSERT_TRUE(todas) << "only " << f.log().size() << " of " << POR_RODADA << " runs reached the page";
        // A found service queues main-thread work; the program's main loop
        // runs it at once, the recording platform only when asked. Left
        // queued, it would count as growth of the program.
        f.platform->drain();
    }
}

TEST(LimitesRecursos, AThousandConectarCallsLeaveNoThreadDescriptorOrMemoryBehind) {
    UpdateServer servico;
    AppFixture f([&](Configuracao& c) { c.origem_servico = servico.url(""); });
    reservar_registro(*f.platform->log, 1024);
    rodadas_de_conectar(f, servico, 200);  // warm-up: the client library's one-off set-up
    f.platform->log->clear();

    const Recursos antes = medir_quando_estavel();
    rodadas_de_conectar(f, servico, 1000);
    f.platform->log->clear();
    esperar_estabilidade_e_comparar(antes, "1000 conectar");
    EXPECT_EQ(servico.requests("/api/version"), 1200);
}

// --- hook calls during a download -------------------------------------------

constexpr std::size_t PEDACOS = 2000;

// One start-up check that finds a newer version, downloads it in PEDACOS
// pieces with one progress hook call for each, installs it and restarts.
// Returns the hook calls per second seen during the download.
double uma_atualizacao(UpdateRig& rig, const SignedPackage& pacote) {
    rig.fx.platform->log->clear();
    rig.publish("9.9.9", pacote, rig.paced(std::vector<std::size_t>(PEDACOS, pacote.bytes.size() / PEDACOS)));
    std::thread tarefa([&] { verificar_atualizacoes(rig.fx.app, 1ms, rig.dependencies(0)); });
    tarefa.join();

    const auto log = rig.fx.log();
    EXPECT_GE(contar(log, "window.progressoAtualizacao("), PEDACOS);
    EXPECT_EQ(log.back(), "restart");
    auto primeira = rig.fx.platform->log->time_of(progress(0));
    auto ultima = rig.fx.platform->log->time_of(progress(100));
    if (!primeira || !ultima || *ultima <= *primeira) return 0;
    return static_cast<double>(PEDACOS - 1) / std::chrono::duration<double>(*ultima - *primeira).count();
}

TEST(LimitesRecursos, ProgressHookCallsDuringDownloadsLeaveNoThreadDescriptorOrMemoryBehind) {
    UpdateRig rig;
    const SignedPackage pacote = rig.make_package(PEDACOS * 256, "9.9.9");
    reservar_registro(*rig.fx.platform->log, PEDACOS + 64);
    uma_atualizacao(rig, pacote);  // warm-up
    rig.fx.platform->log->clear();

    const Recursos antes = medir_quando_estavel();
    double menor_ritmo = 1e9;
    for (int i = 0; i < 3; ++i) menor_ritmo = std::min(menor_ritmo, uma_atualizacao(rig, pacote));
    rig.fx.platform->log->clear();
    std::printf("[ recursos ] progress hook calls: %zu per download, at least %.0f per second\n", PEDACOS,
                menor_ritmo);
    esperar_estabilidade_e_comparar(antes, "3 downloads with progress hook calls");
    EXPECT_EQ(read_bytes(rig.executable), pacote.bytes);
}

// --- backup writes ----------------------------------------------------------

// Writes through the page's command in rounds of 200 queued at once, each to
// a file of its own; every tenth one binary.
void escritas(const AppHandle& app, const std::string& raiz, const std::string& prefixo, int quantas) {
    constexpr int POR_RODADA = 200;
    for (int inicio = 0; inicio < quantas; inicio += POR_RODADA) {
        std::vector<std::shared_ptr<RecordingReply>> respostas;
        for (int i = inicio; i < inicio + POR_RODADA; ++i) {
            const bool binario = i % 10 == 0;
            nlohmann::json args = {{"root", raiz},
                                   {"rel", prefixo + "/" + std::to_string(i % 50) + "/f" + std::to_string(i) + ".txt"},
                                   {"data", binario ? "AAECAwQ=" : "conteúdo " + std::to_string(i)},
                                   {"binary", binario}};
            respostas.push_back(chamar(app, "backup_write", args.dump()));
        }
        for (auto& r : respostas) {
            auto resposta = r->wait(60s);
            ASSERT_TRUE(resposta.has_value()) << "a write never answered";
            ASSERT_TRUE(resposta->ok && resposta->text == "true") << resposta->text;
        }
    }
}

TEST(LimitesRecursos, TenThousandBackupWritesLeaveNoThreadDescriptorOrMemoryBehind) {
    PastaTemporaria raiz;
    AppFixture f;
    f.platform->folder_choice = raiz.str();  // the user picks it in the dialog
    ASSERT_EQ(chamar(f.app, "backup_pick_folder", "{}")->wait(60s)->text, nlohmann::json(raiz.str()).dump());
    escritas(f.app, raiz.str(), "aquecimento", 1000);  // also starts the worker pool

    const Recursos antes = medir_quando_estavel();
    escritas(f.app, raiz.str(), "medidas", 10000);
    esperar_estabilidade_e_comparar(antes, "10000 backup_write");
    EXPECT_EQ(backup::travas_de_escrita().entradas(), 0u);
    EXPECT_EQ(ler(raiz / "medidas/43/f9993.txt"), "conteúdo 9993");
    EXPECT_EQ(ler(raiz / "medidas/40/f9990.txt"), std::string("\0\1\2\3\4", 5));
}


// --- large arguments in pieces ----------------------------------------------

constexpr const char* ORIGEM_ENVIO = "http://localhost:3001";
constexpr std::size_t PECA = 64 * 1024;

MontagemEnvios::Leitor bytes_de(const std::string& bytes) {
    return [bytes, lidos = std::size_t{0}](char* destino, std::size_t espaco) mutable -> long long {
        const std::size_t n = bytes.copy(destino, espaco, lidos);
        lidos += n;
        return static_cast<long long>(n);
    };
}

// One upload of three pieces (room made for all three up front) that ends
// the given way; the assembly must hold nothing of it afterwards.
enum class Fim { Tomado, PecaDeOutraOrigem, ChamadaAntesDaUltimaPeca, LeituraFalhou, AlemDoLimite, Ocioso };

void um_envio(MontagemEnvios& envios, std::uint64_t id, Fim fim, MontagemEnvios::Relogio::time_point agora) {
    const std::string peca(PECA, 'p');
    auto receber = [&](std::uint32_t indice, const MontagemEnvios::Leitor& ler, const std::string& origem) {
        return envios.receber(origem, PecaEnvio{id, indice, 3, 3 * PECA}, ler, agora);
    };
    ASSERT_TRUE(receber(0, bytes_de(peca), ORIGEM_ENVIO));
    // The last piece early, so one waits beside the whole as well.
    ASSERT_TRUE(receber(2, bytes_de(peca), ORIGEM_ENVIO));
    switch (fim) {
        case Fim::Tomado:
            ASSERT_TRUE(receber(1, bytes_de(peca), ORIGEM_ENVIO));
            ASSERT_EQ(envios.tomar(ORIGEM_ENVIO, {id, 3}).value_or("").size(), 3 * PECA);
            break;
        case Fim::PecaDeOutraOrigem:
            ASSERT_FALSE(receber(1, bytes_de(peca), "http://localhost:3002"));
            ASSERT_FALSE(envios.tomar(ORIGEM_ENVIO, {id, 3}).has_value());
            break;
        case Fim::ChamadaAntesDaUltimaPeca:
            ASSERT_FALSE(envios.tomar(ORIGEM_ENVIO, {id, 3}).has_value());
            break;
        case Fim::LeituraFalhou:
            ASSERT_FALSE(receber(1, [](char*, std::size_t) -> long long { return -1; }, ORIGEM_ENVIO));
            break;
        case Fim::AlemDoLimite:
            ASSERT_FALSE(receber(1, bytes_de(std::string(4 * PECA, 'x')), ORIGEM_ENVIO));
            break;
        case Fim::Ocioso:
            envios.largar_ociosas(agora + std::chrono::seconds(31));
            break;
    }
    ASSERT_EQ(envios.envios_pendentes(), 0u);
    ASSERT_EQ(envios.bytes_pendentes(), 0u);
}

TEST(LimitesRecursos, AThousandUploadsInPiecesLeaveNoMemoryInTheAssemblyHoweverTheyEnd) {
    const Fim fins[] = {Fim::Tomado,       Fim::PecaDeOutraOrigem, Fim::ChamadaAntesDaUltimaPeca,
                        Fim::LeituraFalhou, Fim::AlemDoLimite,      Fim::Ocioso};
    MontagemEnvios envios({.bytes = 4 * PECA, .ocioso = std::chrono::seconds(30)});
    const auto agora = MontagemEnvios::Relogio::now();
    for (std::uint64_t id = 0; id < 60; ++id) um_envio(envios, id, fins[id % 6], agora);  // warm-up

    // Each upload makes room for 192 KiB and keeps up to that much: one
    // left behind passes the heap tolerance by itself.
    const Recursos antes = medir_quando_estavel();
    for (std::uint64_t id = 60; id < 1060; ++id) {
        um_envio(envios, id, fins[id % 6], agora);
        if (::testing::Test::HasFatalFailure()) return;
    }
    esperar_estabilidade_e_comparar(antes, "1000 uploads in pieces");
}

}  // namespace
}  // namespace quadrel::testing
