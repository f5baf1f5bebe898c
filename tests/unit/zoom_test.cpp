#include <gtest/gtest.h>

#include "window/zoom.h"

namespace quadrel {
namespace {

TEST(Zoom, StepsBetweenFixedLevelsAndStopsAtTheLimits) {
    struct Case {
        double atual;
        PassoZoom passo;
        double esperado;
    };
    const Case cases[] = {
        {1.0, PassoZoom::Aumentar, 1.1},
        {1.0, PassoZoom::Diminuir, 0.9},
        {1.1, PassoZoom::Aumentar, 1.25},
        {2.5, PassoZoom::Aumentar, 3.0},
        {3.0, PassoZoom::Aumentar, 3.0},    // the upper limit holds
        {0.5, PassoZoom::Diminuir, 0.5},    // the lower limit holds
        {0.67, PassoZoom::Diminuir, 0.5},
        {1.2, PassoZoom::Aumentar, 1.25},   // between steps: the next step up
        {1.2, PassoZoom::Diminuir, 1.1},    // and the next step down
        {1.0999999, PassoZoom::Aumentar, 1.25},  // an engine's rounding of a step is that step
        {7.0, PassoZoom::Aumentar, 3.0},    // beyond a limit comes back inside
        {0.1, PassoZoom::Diminuir, 0.5},
        {2.5, PassoZoom::Restaurar, 1.0},
        {0.5, PassoZoom::Restaurar, 1.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(zoom_seguinte(c.atual, c.passo), c.esperado) << c.atual << " " << static_cast<int>(c.passo);
}

TEST(Zoom, AnEnginesOwnChangeIsReadAsOneStepOfTheHostsFromItsLevel) {
    struct Case {
        double nivel;
        double agora;
        std::optional<PassoZoom> passo;
    };
    const Case cases[] = {
        {1.0, 1.1, PassoZoom::Aumentar},
        {1.0, 0.9, PassoZoom::Diminuir},
        {3.0, 4.0, PassoZoom::Aumentar},   // the engine past the limit: a step up, which stops at 3.0
        {0.5, 0.33, PassoZoom::Diminuir},
        {1.25, 1.2500001, std::nullopt},   // the host's own level as the engine rounds it
        {1.5, 1.5, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(passo_do_motor(c.nivel, c.agora), c.passo) << c.nivel << " -> " << c.agora;
}

}  // namespace
}  // namespace quadrel
