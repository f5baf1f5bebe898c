// The manifest's name for what this Windows build runs on.
#include "update/manifesto.h"

namespace quadrel {

std::string_view alvo_desta_compilacao() {
#if defined(__x86_64__)
    return "windows-x86_64";
#else
#error "no update target name for this architecture"
#endif
}

}  // namespace quadrel
