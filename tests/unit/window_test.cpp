// Bringing the main window up, closing it to the tray, and the start-time
// and second-launch behaviour around them.
#include <gtest/gtest.h>

#include "app/argumentos.h"
#include "app/setup.h"
#include "support/app_fixture.h"
#include "window/fechamento.h"
#include "window/mostrar_janela.h"
#include "window/tamanho_inicial.h"

namespace quadrel::testing {
namespace {

using platform::WindowEvent;
using Log = std::vector<std::string>;

// Width and height are worked out separately: the desired size is raised to the minimum, then cut
// to the work area. The cut has the last word, so the area wins over the minimum. With 500x300
// desired, a 900x600 minimum and an 800x1040 area, the width goes 500, 900, 800 and the height
// 300, 600, 600.
TEST(TamanhoInicial, NeverLargerThanTheWorkAreaAndNeverBelowTheMinimumWhereItFits) {
    struct Case {
        Tamanho desejado, minimo, area;
        int largura, altura;
    };
    // In the 150 % row both the desired size and the minimum are already scaled, 1400x900 to
    // 2100x1350 and 900x600 to 1350x900, while the area is given as it is.
    const Case cases[] = {
        {{1400, 900}, {900, 600}, {1920, 1040}, 1400, 900},    // room enough: as configured
        {{1400, 900}, {900, 600}, {1366, 728}, 1366, 728},     // a small laptop screen
        {{1400, 900}, {900, 600}, {1024, 600}, 1024, 600},     // smaller than the minimum too
        {{2100, 1350}, {1350, 900}, {1920, 1040}, 1920, 1040}, // 150 % on a 1080p screen
        {{2800, 1800}, {1800, 1200}, {2560, 1400}, 2560, 1400},
        {{500, 300}, {900, 600}, {1920, 1040}, 900, 600},      // the minimum holds where it fits
        {{500, 300}, {900, 600}, {800, 1040}, 800, 600},       // … in each direction on its own
    };
    for (const auto& c : cases) {
        const Tamanho tamanho = tamanho_que_cabe(c.desejado, c.minimo, c.area);
        EXPECT_EQ(tamanho.largura, c.largura) << c.desejado.largura << "x" << c.desejado.altura << " in "
                                              << c.area.largura << "x" << c.area.altura;
        EXPECT_EQ(tamanho.altura, c.altura) << c.desejado.largura << "x" << c.desejado.altura << " in "
                                            << c.area.largura << "x" << c.area.altura;
    }
}

// The comparison is exact and case-sensitive, over the whole list including its first entry. An
// empty list is valid input and means not minimized.
TEST(ArgumentoMinimizado, MatchesOnlyTheWholeArgumentAnywhere) {
    struct Case {
        std::vector<std::string> args;
        bool minimized;
    };
    const Case cases[] = {
        {{"/usr/bin/orvalis-quadrel"}, false},
        {{"/usr/bin/orvalis-quadrel", "--minimized"}, true},
        {{"/usr/bin/orvalis-quadrel", "orvalis://room/abc", "--minimized"}, true},
        {{"--minimized"}, true},  // the program path counts too
        {{"/usr/bin/orvalis-quadrel", "--Minimized"}, false},
        {{"/usr/bin/orvalis-quadrel", "--minimized "}, false},
        {{"/usr/bin/orvalis-quadrel", "--minimized=1"}, false},
        {{"/usr/bin/orvalis-quadrel", "-minimized"}, false},
        {{}, false},
    };
    for (const auto& c : cases) {
        std::string shown;
        // The brackets make spaces and argument borders visible in a failure, as in "[--minimized
        // ]".
        for (const auto& a : c.args) shown += "[" + a + "]";
        EXPECT_EQ(iniciado_minimizado(c.args), c.minimized) << shown;
    }
}

TEST(MostrarJanela, UnminimizesShowsAndFocusesInThatOrder) {
    AppFixture f;
    mostrar_janela(*f.app);
    EXPECT_EQ(f.log(), (Log{"main: unminimize", "main: show", "main: focus"}));
}

TEST(MostrarJanela, AFailedStepDoesNotStopTheNextOnes) {
    AppFixture f;
    // A failing step is still logged, so the expected log is the same as when all three succeed;
    // stopping at the first failure would leave only the unminimize entry.
    f.main_window->failures = {{"unminimize", "no"}, {"show", "no"}};
    mostrar_janela(*f.app);
    EXPECT_EQ(f.log(), (Log{"main: unminimize", "main: show", "main: focus"}));
}

TEST(MostrarJanela, WithoutAMainWindowDoesNothing) {
    AppFixture f;
    f.platform->remove_window("main");
    // A second window is present so that an empty log also proves no other window is brought up in
    // place of the main one.
    auto other = f.platform->add_window("other");
    mostrar_janela(*f.app);
    EXPECT_TRUE(f.log().empty());
}

// True tells the caller that the close was dealt with and must not go ahead. Each close hides the
// window again, but the notice is tied to a flag on the app, so three closes give three hides and
// one notice, sent after the first hide.
TEST(FecharJanela, FirstCloseHidesAndShowsTheNoticeOnce) {
    AppFixture f;
    EXPECT_TRUE(tratar_evento_janela(*f.app, *f.main_window, WindowEvent::CloseRequested));
    EXPECT_TRUE(tratar_evento_janela(*f.app, *f.main_window, WindowEvent::CloseRequested));
    EXPECT_TRUE(tratar_evento_janela(*f.app, *f.main_window, WindowEvent::CloseRequested));

    EXPECT_EQ(f.log(), (Log{"main: hide", "notification O Quadrel continua aberto", "main: hide", "main: hide"}));
    ASSERT_EQ(f.platform->notices.size(), 1u);
    EXPECT_EQ(f.platform->notices[0].title, "O Quadrel continua aberto");
    EXPECT_EQ(f.platform->notices[0].body,
              "Ele fica na bandeja, perto do relógio, para você receber mensagens e avisos. Para fechar de vez, "
              "clique no ícone com o botão direito e escolha Sair.");
}

TEST(FecharJanela, AFailedNoticeIsNotTriedAgain) {
    AppFixture f;
    f.platform->notification_failure = "org.freedesktop.DBus.Error.ServiceUnknown";
    EXPECT_TRUE(tratar_evento_janela(*f.app, *f.main_window, WindowEvent::CloseRequested));
    // The flag records that the notice was attempted, not that it was seen. It is set despite the
    // failure, so the second close sends nothing and the one recorded notice is the failed
    // attempt.
    EXPECT_TRUE(f.app->AVISO_BANDEJA_MOSTRADO.load());
    EXPECT_TRUE(tratar_evento_janela(*f.app, *f.main_window, WindowEvent::CloseRequested));
    EXPECT_EQ(f.platform->notices.size(), 1u);
}

TEST(FecharJanela, ANoticeTheServiceHoldsDoesNotHoldTheClose) {
    AppFixture f;
    // The notice stays unanswered while both closes run. Each must still return true, and the
    // second adds only a hide because the notice has already been requested.
    f.platform->hold_notifications = true;
    EXPECT_TRUE(tratar_evento_janela(*f.app, *f.main_window, WindowEvent::CloseRequested));
    EXPECT_TRUE(tratar_evento_janela(*f.app, *f.main_window, WindowEvent::CloseRequested));
    EXPECT_EQ(f.log(), (Log{"main: hide", "notification O Quadrel continua aberto", "main: hide"}));
}

// The result must not depend on the hide succeeding: returning false here would let the window
// close and lose it instead of keeping the program in the tray.
TEST(FecharJanela, AFailedHideStillPreventsTheClose) {
    AppFixture f;
    f.main_window->failures = {{"hide", "no"}};
    EXPECT_TRUE(tratar_evento_janela(*f.app, *f.main_window, WindowEvent::CloseRequested));
}

TEST(FecharJanela, WhileQuittingTheCloseGoesAhead) {
    AppFixture f;
    // With this set, the handler returns before it hides or notifies, so the notice flag stays
    // unspent as well. Were the close still held back, quitting could not close the window.
    f.app->SAINDO = true;
    EXPECT_FALSE(tratar_evento_janela(*f.app, *f.main_window, WindowEvent::CloseRequested));
    EXPECT_TRUE(f.log().empty());
    EXPECT_FALSE(f.app->AVISO_BANDEJA_MOSTRADO.load());
}

TEST(FecharJanela, OtherWindowsAreLeftAlone) {
    AppFixture f;
    // The label starts with "main", so matching by prefix would take this window for the main one;
    // only the exact label may count.
    auto other = f.platform->add_window("main2");
    EXPECT_FALSE(tratar_evento_janela(*f.app, *other, WindowEvent::CloseRequested));
    EXPECT_TRUE(f.log().empty());
    EXPECT_FALSE(f.app->AVISO_BANDEJA_MOSTRADO.load());
}

// Only what setup asks of the window; its other steps have tests of their own.
Log window_requests(AppFixture& f) {
    Log requests;
    // Whole entries are compared and their order is kept, so the result still shows the sequence
    // of the three steps.
    for (const auto& entry : f.log())
        if (entry == "main: unminimize" || entry == "main: show" || entry == "main: focus") requests.push_back(entry);
    return requests;
}

TEST(Setup, ShowsTheWindowUnlessStartedMinimized) {
    AppFixture plain;
    executar_setup(plain.app, sem_tarefa_de_fundo);
    EXPECT_EQ(window_requests(plain), (Log{"main: unminimize", "main: show", "main: focus"}));

    // A fresh fixture, because the arguments are given at construction and the log of the first
    // would still hold its three window entries.
    AppFixture minimized({"/usr/bin/orvalis-quadrel", "--minimized"});
    executar_setup(minimized.app, sem_tarefa_de_fundo);
    EXPECT_TRUE(window_requests(minimized).empty());
}

TEST(SegundaInstancia, AlwaysBringsTheWindowUpEvenWhenMinimizedWasAsked) {
    AppFixture f({"/usr/bin/orvalis-quadrel", "--minimized"});
    // Both the running program and the second launch carry --minimized here, so the test shows
    // that neither list keeps the window hidden. The address is read only after the window has
    // been brought up.
    tratar_segunda_instancia(f.app, {"/usr/bin/orvalis-quadrel", "--minimized"}, "/home/u");
    // On the boot page's loading line the run in progress is left alone.
    EXPECT_EQ(f.log(), (Log{"main: unminimize", "main: show", "main: focus", "main: current_url"}));
}

}  // namespace
}  // namespace quadrel::testing
