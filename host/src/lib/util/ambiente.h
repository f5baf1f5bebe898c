// The process's environment variables, as the C runtime and the system see them.
#pragma once

namespace quadrel {

// Removes the variable, so that neither getenv nor a child process sees it.
void remover_variavel_ambiente(const char* nome);

}  // namespace quadrel
