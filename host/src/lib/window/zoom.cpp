/*
 * Finds the next zoom level by searching a sorted table for the first entry beyond the current
 * one, and turns an engine's own zoom change into a step direction. Both use the same tolerance,
 * so a rounded level counts as the level itself.
 */
#include "window/zoom.h"

#include <array>

namespace quadrel {
namespace {

// Must stay ascending: each search returns its first match, from the front going up and from the
// back going down.
constexpr std::array<double, 13> NIVEIS = {ZOOM_MINIMO, 0.67, 0.75, 0.8, 0.9, 1.0, 1.1,
                                           1.25,        1.5,  1.75, 2.0, 2.5, ZOOM_MAXIMO};
// Levels come back from the engine as doubles; a step is "the same" within this.
constexpr double FOLGA = 0.005;

}  // namespace

double zoom_seguinte(double atual, PassoZoom passo) {
    switch (passo) {
        case PassoZoom::Restaurar: return 1.0;
        case PassoZoom::Aumentar:
            // From 1.0999 the bound is 1.1049, so 1.1 is passed over and 1.25 returned.
            for (double nivel : NIVEIS)
                if (nivel > atual + FOLGA) return nivel;
            return ZOOM_MAXIMO;
        case PassoZoom::Diminuir:
            for (auto it = NIVEIS.rbegin(); it != NIVEIS.rend(); ++it)
                if (*it < atual - FOLGA) return *it;
            return ZOOM_MINIMO;
    }
    return atual;
}

std::optional<PassoZoom> passo_do_motor(double nivel, double agora) {
    if (agora > nivel + FOLGA) return PassoZoom::Aumentar;
    if (agora < nivel - FOLGA) return PassoZoom::Diminuir;
    return std::nullopt;
}

}  // namespace quadrel
