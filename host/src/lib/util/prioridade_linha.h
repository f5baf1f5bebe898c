// Background work (the update check and its downloads) runs below the
// priority of everything a user waits for. At start-up it shares the
// processors with the engine's processes, whose start is what the first
// paint waits for; lowered, it takes only the time they leave free, and on
// an idle machine it runs as fast as before.
#pragma once

namespace quadrel {

// Lowers the calling thread only (not the process). Threads it then starts
// inherit the lower priority on Linux, not on Windows. Best effort: a
// system that refuses leaves the thread as it was.
void baixar_prioridade_desta_linha();

}  // namespace quadrel
