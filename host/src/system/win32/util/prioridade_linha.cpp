#include "util/prioridade_linha.h"

#include <windows.h>

namespace quadrel {

// A refused lowering leaves the thread at normal priority, still correct.
void baixar_prioridade_desta_linha() { (void)::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL); }

}  // namespace quadrel
