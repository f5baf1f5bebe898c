// The page zoom steps of the main window: the keyboard and the wheel move
// between the same fixed levels a browser offers, within limits.
#pragma once

namespace quadrel {

enum class PassoZoom { Aumentar, Diminuir, Restaurar };

inline constexpr double ZOOM_MINIMO = 0.5;
inline constexpr double ZOOM_MAXIMO = 3.0;

// The level after one step from atual. A level between two steps (set some
// other way) goes to the next step in the asked direction; at a limit the
// level stays.
double zoom_seguinte(double atual, PassoZoom passo);

}  // namespace quadrel
