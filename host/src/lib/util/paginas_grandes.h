// Fresh memory costs one page fault per 4 KiB page, and in a virtual
// machine faulting in 32 MiB that way took longer than moving the bytes
// through the rest of the bridge. A large buffer, still untouched, asks for
// huge pages where the system leaves that to the program.
#pragma once

#include <cstddef>

namespace quadrel {

// Advises the whole 2 MiB pages inside [inicio, inicio + tamanho) only, so
// another allocation's memory is never touched. The kernel may refuse: the
// first touches then fault the pages in one by one, as without the advice.
void aconselhar_paginas_grandes(char* inicio, std::size_t tamanho);

}  // namespace quadrel
