// The manifest's name for what this Linux build runs on.
#include "update/manifesto.h"

namespace quadrel {

std::string_view alvo_desta_compilacao() {
#if defined(__x86_64__)
    return "linux-x86_64";
#elif defined(__aarch64__)
    return "linux-aarch64";
#elif defined(__i386__)
    return "linux-i686";
#elif defined(__arm__)
    return "linux-armv7";
#elif defined(__riscv) && __riscv_xlen == 64
    return "linux-riscv64";
#else
#error "no update target name for this architecture"
#endif
}

}  // namespace quadrel
