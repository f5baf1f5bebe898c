/*
 * Clamps width and height separately through one lambda.
 */
#include "window/tamanho_inicial.h"

#include <algorithm>

namespace quadrel {

Tamanho tamanho_que_cabe(Tamanho desejado, Tamanho minimo, Tamanho area_util) {
    // Applying min last lets the work area win: 800 wanted, 900 minimum and 850 free gives 850.
    auto cabe = [](int tamanho, int menor, int espaco) { return std::min(std::max(tamanho, menor), espaco); };
    return {cabe(desejado.largura, minimo.largura, area_util.largura),
            cabe(desejado.altura, minimo.altura, area_util.altura)};
}

}  // namespace quadrel
