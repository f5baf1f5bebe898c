#include "util/prioridade_linha.h"

#include <cerrno>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace quadrel {

namespace {
// Ten steps below normal: such a thread gets about a tenth of the share of a
// normal one it competes with, and all of a processor nobody else wants.
constexpr int GENTILEZA_SEGUNDO_PLANO = 10;
// The lowest priority the system has.
constexpr int NICE_MAIS_BAIXO = 19;
}  // namespace

void baixar_prioridade_desta_linha() {
    // Linux keeps a nice value per thread: PRIO_PROCESS with a thread id
    // lowers that thread alone.
    const auto linha = static_cast<id_t>(::syscall(SYS_gettid));
    // Ten steps below where the thread is: a program the user started under
    // `nice` keeps its background work below its window, and is never raised
    // back towards normal (which would need, and for root get, the right to).
    errno = 0;
    const int agora = ::getpriority(PRIO_PROCESS, linha);
    if (agora == -1 && errno != 0) return;
    const int alvo = agora + GENTILEZA_SEGUNDO_PLANO > NICE_MAIS_BAIXO ? NICE_MAIS_BAIXO : agora + GENTILEZA_SEGUNDO_PLANO;
    // A refused lowering leaves the thread where it was, which is slower for
    // the window but still correct.
    (void)::setpriority(PRIO_PROCESS, linha, alvo);
}

}  // namespace quadrel
