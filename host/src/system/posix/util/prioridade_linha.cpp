#include "util/prioridade_linha.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace quadrel {

namespace {
// Ten steps below normal: such a thread gets about a tenth of the share of a
// normal one it competes with, and all of a processor nobody else wants.
constexpr int GENTILEZA_SEGUNDO_PLANO = 10;
}  // namespace

void baixar_prioridade_desta_linha() {
    // Linux keeps a nice value per thread: PRIO_PROCESS with a thread id
    // lowers that thread alone.
    const auto linha = static_cast<id_t>(::syscall(SYS_gettid));
    // A refused lowering leaves the thread at normal priority, which is slower
    // for the window but still correct.
    (void)::setpriority(PRIO_PROCESS, linha, GENTILEZA_SEGUNDO_PLANO);
}

}  // namespace quadrel
