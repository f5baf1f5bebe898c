/*
 * Checks a queue that holds scripts until a document is in place and then runs them in the order
 * asked. A finished load opens it; a document that arrives but does not finish opens it after a
 * 3000 ms fallback. The start of a new load closes it again and keeps what is waiting, while the
 * loss of the document also drops it. Janela replaces the real window and timer, so each test
 * drives these events by hand and no time passes.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "window/fila_scripts.h"

namespace quadrel {
namespace {

// The queue with a timer the test fires by hand, and what ran.
struct Janela {
    std::vector<std::string> executados;
    std::vector<std::chrono::milliseconds> armado;  // every arming, in order
    // True while a timer is armed: set on arming, cleared when the queue cancels it or esgotar
    // fires it.
    bool prazo = false;
    // The three callbacks run a script, arm the timer and cancel it. They hold this object's
    // address, so a Janela must not be copied or moved; the fields they write to are declared
    // first and so exist before the queue does.
    FilaScripts fila{{[this](const std::string& s) { executados.push_back(s); },
                      [this](std::chrono::milliseconds ms) {
                          armado.push_back(ms);
                          prazo = true;
                      },
                      [this] { prazo = false; }}};

    // The flag is cleared before the queue is told, as a timer that has fired is no longer armed.
    // The queue may then arm a new one without it being wiped here.
    void esgotar() {
        ASSERT_TRUE(prazo) << "no timer is armed";
        prazo = false;
        fila.prazo_esgotado();
    }
};

using Lista = std::vector<std::string>;

TEST(ScriptQueue, ScriptsWaitForTheFirstDocumentThenRunInOrder) {
    Janela j;
    j.fila.pedir("a");
    j.fila.pedir("b");
    EXPECT_EQ(j.executados, Lista{});
    j.fila.documento_chegou();
    EXPECT_EQ(j.executados, Lista{}) << "a document arriving is not yet a document in place";
    j.fila.carga_terminou();
    EXPECT_EQ(j.executados, (Lista{"a", "b"}));
    EXPECT_FALSE(j.prazo) << "no timer is left once the document is complete";
    j.fila.pedir("c");
    EXPECT_EQ(j.executados, (Lista{"a", "b", "c"})) << "with the document in place, at once";
}

TEST(ScriptQueue, ADocumentThatNeverFinishesHoldsScriptsOnlyUntilTheFallback) {
    Janela j;
    // Puts a first document in place, so the hold on "a" comes from the new load and not from the
    // initial state.
    j.fila.carga_terminou();
    j.fila.carga_iniciada();
    j.fila.pedir("a");
    j.fila.documento_chegou();
    ASSERT_EQ(j.armado, std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(3000)});
    EXPECT_EQ(j.executados, Lista{});
    j.esgotar();
    EXPECT_EQ(j.executados, Lista{"a"});
    j.fila.pedir("b");
    EXPECT_EQ(j.executados, (Lista{"a", "b"}));
    // Its late end changes nothing.
    j.fila.carga_terminou();
    EXPECT_EQ(j.executados, (Lista{"a", "b"}));
}

TEST(ScriptQueue, EachDocumentGetsTheWholeFallbackAndALateTimerRunsNothingTwice) {
    Janela j;
    j.fila.pedir("a");
    j.fila.documento_chegou();
    j.fila.documento_chegou();  // a redirection's document, or the next one
    EXPECT_EQ(j.armado.size(), 2u) << "armed again, replacing the first";
    j.fila.carga_terminou();
    EXPECT_EQ(j.executados, Lista{"a"});
    // A fallback that was already due when the load ended.
    j.fila.prazo_esgotado();
    EXPECT_EQ(j.executados, Lista{"a"});
    j.fila.pedir("b");
    j.fila.carga_iniciada();
    j.fila.pedir("c");
    j.fila.documento_chegou();
    j.fila.carga_iniciada();  // the next load starts before the fallback is due
    EXPECT_FALSE(j.prazo) << "the fallback went with the document it was for";
    // Again a late callback. If it were obeyed, "c" would run before the new load has its
    // document.
    j.fila.prazo_esgotado();
    EXPECT_EQ(j.executados, (Lista{"a", "b"})) << "the new load still holds what was asked for";
}

TEST(ScriptQueue, ScriptsForADocumentWhoseEngineEndedNeverReachTheNextOne) {
    Janela j;
    j.fila.pedir("a");
    j.fila.documento_chegou();
    j.fila.documento_perdido();
    EXPECT_FALSE(j.prazo) << "the dead document's fallback goes with it";
    j.fila.documento_chegou();
    j.fila.carga_terminou();
    EXPECT_EQ(j.executados, Lista{}) << "what was asked of the dead document is dropped";
    j.fila.documento_perdido();
    j.fila.pedir("b");
    EXPECT_EQ(j.executados, Lista{}) << "after the loss the queue waits for the next document";
    // The end of the load is enough to open the queue, even with no arrival reported first.
    j.fila.carga_terminou();
    EXPECT_EQ(j.executados, Lista{"b"});
}

}  // namespace
}  // namespace quadrel
