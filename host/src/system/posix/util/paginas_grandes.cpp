/*
 * Asks the kernel for 2 MiB pages over the aligned part of a buffer; a refusal is ignored.
 */
#include "util/paginas_grandes.h"

#include <sys/mman.h>

#include <cstdint>

namespace quadrel {

void aconselhar_paginas_grandes(char* inicio, std::size_t tamanho) {
    constexpr std::uintptr_t PAGINA_GRANDE = 2u * 1024 * 1024;
    if (tamanho < 2 * PAGINA_GRANDE) return;
    const auto comeco = reinterpret_cast<std::uintptr_t>(inicio);
    // Rounds inwards: 5 MiB starting at address 1 MiB gives 2 to 6 MiB.
    const std::uintptr_t primeira = (comeco + PAGINA_GRANDE - 1) & ~(PAGINA_GRANDE - 1);
    const std::uintptr_t ultima = (comeco + tamanho) & ~(PAGINA_GRANDE - 1);
    if (ultima > primeira) ::madvise(reinterpret_cast<void*>(primeira), ultima - primeira, MADV_HUGEPAGE);
}

}  // namespace quadrel
