// Names of the temporary files a write leaves beside its target while it
// runs, and the removal of those that a killed process left behind.
#pragma once

#include <string>
#include <string_view>

namespace quadrel::backup {

// ".quadrel-<mark of the target's name>-<unique part>.tmp": hidden, short
// whatever the target's name length, and recognisable per target, so that
// only leftovers of the same target are ever removed.
std::string nome_temporario(const std::string& nome_alvo);

// What every temporary file of this target starts and ends with.
std::string prefixo_temporario(const std::string& nome_alvo);
inline constexpr std::string_view SUFIXO_TEMPORARIO = ".tmp";

// Removes from the folder the temporary files of earlier writes of this
// target. Only safe while this target's write lock is held: any such file
// then belongs to a write that can no longer finish.
void remover_temporarios_abandonados(int pasta, const std::string& nome_alvo);

}  // namespace quadrel::backup
