// The size a window opens with on its monitor, the same rule on every
// system: the configured size, at least the minimum, and never more than the
// monitor's work area. A window larger than the work area has edges off the
// screen or under the taskbar, where they can be neither seen nor grabbed.
#pragma once

namespace quadrel {

struct Tamanho {
    int largura = 0;
    int altura = 0;
};

// Each direction on its own: a minimum the work area cannot hold gives way
// to the work area.
Tamanho tamanho_que_cabe(Tamanho desejado, Tamanho minimo, Tamanho area_util);

}  // namespace quadrel
