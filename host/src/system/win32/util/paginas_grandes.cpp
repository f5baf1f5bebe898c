#include "util/paginas_grandes.h"

namespace quadrel {

// Windows has no advice for memory that is already allocated: large pages
// are requested when memory is reserved (MEM_LARGE_PAGES) and need a
// privilege ordinary users lack. The first touches fault the pages in as
// they would without the advice.
void aconselhar_paginas_grandes(char*, std::size_t) {}

}  // namespace quadrel
