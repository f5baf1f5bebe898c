/*
 * Exercises the start of the program and the pieces it rests on, with recorders in place of the
 * system. The startup tests hand iniciar_programa a scripted Sistema, then read the exit code, the
 * steps taken and the calls the shell received. The remaining tests take one piece each: the
 * environment for a restart, work handed to the loop's thread, and the list of shell windows. The
 * loop is a static queue that runs only when a test turns it, so the test decides when queued work
 * happens.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/ambiente_reinicio.h"
#include "app/contexto.h"
#include "app/inicio.h"
#include "app/janelas_da_casca.h"
#include "support/recording_platform.h"
#include "util/linha_principal.h"

namespace quadrel {
namespace {

// A system whose every step is recorded, with a recording shell or none.
struct Sistema : platform::Startup {
    // Steps asked of the system itself; calls made on the shell go to the log of casca instead.
    std::vector<std::string> passos;
    std::shared_ptr<testing::RecordingPlatform> casca = std::make_shared<testing::RecordingPlatform>();
    bool sem_casca = false;
    // Left empty together with sem_casca, it stands for a system that has already told the user,
    // and the host then adds no fatal line.
    std::string falha_casca;

    std::vector<std::string> arguments() override { return {"quadrel", "--minimized"}; }
    void take_identity(const Configuracao& config) override { passos.push_back("identidade " + config.identificador); }
    platform::ShellMade make_shell(const Configuracao&, const ContextoGerado&) override {
        // Recorded before the outcome is chosen, so a failed attempt to make the shell shows in
        // passos too.
        passos.push_back("casca");
        if (sem_casca) return {nullptr, falha_casca};
        return {casca, {}};
    }
    void report_fatal(const std::string& linha) override { passos.push_back("fatal " + linha); }
};

TEST(Startup, TheHostIsAssembledAroundTheSystemsShellAndItsLoopIsRun) {
    Sistema sistema;
    // A value unlike the 1 of a failed start, so it can only have come from the loop.
    sistema.casca->run_result = 7;
    EXPECT_EQ(iniciar_programa(sistema, contexto_gerado()), 7) << "the loop's exit code is the process's";
    // The order matters here: the identity is taken before the shell is made.
    EXPECT_EQ(sistema.passos, (std::vector<std::string>{"identidade com.orvalis.quadrel", "casca"}));
    EXPECT_EQ(sistema.casca->log->snapshot(), (std::vector<std::string>{"set_hooks", "run"}));
    const platform::ShellHooks& ganchos = sistema.casca->hooks;
    EXPECT_TRUE(ganchos.setup && ganchos.second_launch && ganchos.window_event && ganchos.page_call &&
                ganchos.page_events);
    EXPECT_TRUE(ganchos.page_events("main").media_requested) << "the main window's camera and microphone";
    EXPECT_FALSE(ganchos.page_events("other").media_requested);
    // The hooks hold the application, which holds the shell: the program's
    // process ends there, the test lets go of them itself.
    sistema.casca->hooks = {};
}

TEST(Startup, AnUnusableConfigurationOrNoShellEndsWithTheFatalLineOrWhatTheSystemSaid) {
    ContextoGerado ruim = contexto_gerado();
    // JSON cut off after its opening brace. The single step checked below shows that the start
    // stops there, before identity or shell.
    ruim.configuracao_json = "{";
    Sistema sem_configuracao;
    EXPECT_EQ(iniciar_programa(sem_configuracao, ruim), 1);
    ASSERT_EQ(sem_configuracao.passos.size(), 1u);
    // rfind from position 0 is a test for the prefix; the reason that follows it is not pinned
    // down.
    EXPECT_EQ(sem_configuracao.passos[0].rfind("fatal erro ao iniciar o Orvalis Quadrel: ", 0), 0u)
        << sem_configuracao.passos[0];

    Sistema sem_tela;
    sem_tela.sem_casca = true;
    sem_tela.falha_casca = "Display(\"no graphical display could be opened\")";
    EXPECT_EQ(iniciar_programa(sem_tela, contexto_gerado()), 1);
    EXPECT_EQ(sem_tela.passos.back(),
              "fatal erro ao iniciar o Orvalis Quadrel: Display(\"no graphical display could be opened\")");

    Sistema ja_avisado;  // the system showed its own dialog (no web engine)
    ja_avisado.sem_casca = true;
    EXPECT_EQ(iniciar_programa(ja_avisado, contexto_gerado()), 1);
    EXPECT_EQ(ja_avisado.passos.back(), "casca") << "no fatal line of the host's own";
}

// QUADREL_X gets its new value in third place, where the old one stood, and QUADREL_Y goes to the
// end with the "=" in its value kept. The first entry begins with "=", so its name is "=C:";
// adding "C:" does not match it and makes a new entry.
TEST(RestartEnvironment, AddedVariablesReplaceTheirEntryInPlaceOrComeLast) {
    const std::vector<std::string> atual = {"=C:=C:\\pasta", "HOME=/home/a", "QUADREL_X=velho", "PATH=/bin"};
    EXPECT_EQ(ambiente_do_reinicio(atual, {{"QUADREL_X", "novo"}, {"QUADREL_Y", "a=b"}, {"C:", "nao"}}),
              (std::vector<std::string>{"=C:=C:\\pasta", "HOME=/home/a", "QUADREL_X=novo", "PATH=/bin",
                                        "QUADREL_Y=a=b", "C:=nao"}));
    EXPECT_EQ(ambiente_do_reinicio(atual, {}), atual);
}

// A loop of the test's own: a thread that runs what is queued to it.
struct Laco {
    // Static, because LinhaPrincipal is given two plain functions with no object behind them. A
    // test has to set dono before it uses the line.
    static inline std::thread::id dono;
    static inline std::mutex mutex;
    static inline std::vector<std::function<void()>> fila;
    static inline bool descartar = false;

    static bool nesta_linha() { return std::this_thread::get_id() == dono; }
    static void enfileirar(std::function<void()> trabalho) {
        std::lock_guard lock(mutex);
        // With descartar set the work is destroyed without having run, as when a loop has ended.
        if (!descartar) fila.push_back(std::move(trabalho));
    }
    static void girar() {
        std::vector<std::function<void()>> agora;
        {
            std::lock_guard lock(mutex);
            // The queue is taken under the lock and run outside it: work that queues more work
            // would otherwise lock the same mutex twice. What it adds waits for the next turn.
            agora.swap(fila);
        }
        for (auto& t : agora) t();
    }
};

TEST(MainLine, WorkRunsAtOnceOnTheLoopsThreadAndAQuestionFromElsewhereWaitsForTheLoop) {
    Laco::dono = std::this_thread::get_id();
    Laco::descartar = false;
    const LinhaPrincipal linha{Laco::nesta_linha, Laco::enfileirar};
    int feito = 0;
    linha.agora_ou_depois([&] { ++feito; });
    EXPECT_EQ(feito, 1) << "on the loop's thread, at once";
    // Asked on the loop's own thread, the question is answered directly; waiting for the queue
    // here would never end, since nobody else turns it.
    EXPECT_EQ(linha.perguntar<int>([] { return 4; }), std::optional<int>(4));

    std::optional<int> resposta;
    std::atomic<bool> respondida{false};
    std::thread outra([&] {
        linha.agora_ou_depois([&] { ++feito; });
        resposta = linha.perguntar<int>([] { return 5; });
        respondida = true;
    });
    // The other thread's question is answered only when the loop turns.
    while (!respondida) {
        // Joining straight away would hang, because the other thread waits for an answer that only
        // this turn can give. Both increments of feito run on this thread, so it needs no atomic.
        Laco::girar();
        std::this_thread::yield();
    }
    outra.join();
    EXPECT_EQ(resposta, std::optional<int>(5));
    EXPECT_EQ(feito, 2);

    // A loop that has ended drops the question: no answer, and no wait for ever.
    Laco::descartar = true;
    // Starts with a value, so the nullopt checked below has to come from perguntar.
    std::optional<int> sem_resposta = std::optional<int>(0);
    std::thread depois([&] { sem_resposta = linha.perguntar<int>([] { return 6; }); });
    depois.join();
    EXPECT_EQ(sem_resposta, std::nullopt);
    Laco::descartar = false;
    std::thread lenta([&] { sem_resposta = linha.perguntar<int>([] { return 7; }, std::chrono::milliseconds(1)); });
    lenta.join();
    EXPECT_EQ(sem_resposta, std::nullopt) << "with a limit, a loop that does not turn gives no answer";
    // The question that ran out of time is still queued, and the queue is static; cleared, it
    // cannot run in a later turn.
    Laco::fila.clear();
}

struct JanelaViva {
    bool viva = true;
    bool alive() const { return viva; }
};

TEST(ShellWindows, MadeInTheConfiguredOrderFoundByLabelWhileAliveAndTheFirstFailureStops) {
    JanelasDaCasca<JanelaViva> janelas;
    std::vector<ConfiguracaoJanela> configuradas(3);
    configuradas[0].rotulo = "main";
    configuradas[1].rotulo = "quebrada";
    configuradas[2].rotulo = "depois";
    std::vector<std::string> feitas;
    // The factory notes each label before it answers. The second one fails, so "depois" is never
    // asked for, while "main", made before it, stays in the list.
    Status criadas = janelas.criar(configuradas, [&](const ConfiguracaoJanela& c) -> Result<std::shared_ptr<JanelaViva>> {
        feitas.push_back(c.rotulo);
        if (c.rotulo == "quebrada") return Erro{"Não foi possível criar a janela principal."};
        return std::make_shared<JanelaViva>();
    });
    ASSERT_FALSE(criadas);
    EXPECT_EQ(criadas.mensagem(), "Não foi possível criar a janela principal.");
    EXPECT_EQ(feitas, (std::vector<std::string>{"main", "quebrada"}));
    auto principal = janelas.achar("main");
    ASSERT_NE(principal, nullptr);
    EXPECT_EQ(janelas.achar("depois"), nullptr);
    // The window stays in the list, as the test's own pointer does; alive() is asked at the time
    // of the search.
    principal->viva = false;
    EXPECT_EQ(janelas.achar("main"), nullptr) << "a window that is gone is not found";
    // Alive again, so that the last search comes back empty because of esvaziar and not because
    // the window is gone.
    principal->viva = true;
    janelas.esvaziar();
    EXPECT_EQ(janelas.achar("main"), nullptr);
}

}  // namespace
}  // namespace quadrel
