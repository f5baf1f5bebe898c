// The engine answers its asynchronous calls later, on the thread that made
// the environment, from that thread's message loop; never before the call
// that asked has returned. The stand-in does the same, so the program's view
// is tested under the order it will meet.
#pragma once

#include <functional>

namespace standin {

// The work, run later from the message loop of the thread that first asked
// for anything to be run later.
void mais_tarde(std::function<void()> trabalho);

// The work, run every `intervalo` milliseconds from the same message loop,
// from now until the DLL is unloaded.
void a_cada(unsigned intervalo, std::function<void()> trabalho);

// Before the DLL is unloaded, on the thread that unloads it: the window that
// carries the work goes, with whatever work it still carried.
void encerrar();

}  // namespace standin
