// The page zoom steps of the main window: the keyboard and the wheel move
// between the same fixed levels a browser offers, within limits.
#pragma once

#include <optional>

namespace quadrel {

enum class PassoZoom { Aumentar, Diminuir, Restaurar };

inline constexpr double ZOOM_MINIMO = 0.5;
inline constexpr double ZOOM_MAXIMO = 3.0;

// The level after one step from atual. A level between two steps (set some
// other way) goes to the next step in the asked direction; at a limit the
// level stays.
double zoom_seguinte(double atual, PassoZoom passo);

// An engine that zooms by itself (its own Ctrl + wheel) went from the host's
// level nivel to agora: the host's step in that direction, or none when
// agora is nivel within the engine's rounding.
std::optional<PassoZoom> passo_do_motor(double nivel, double agora);

}  // namespace quadrel
