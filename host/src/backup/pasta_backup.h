// The folder rule: which "root" names a backup folder.
#pragma once

#include <string>

namespace quadrel::backup {

// An existing directory, reached through links. A relative path is taken
// against the process's current directory.
bool pasta_existente(const std::string& caminho);

// What backup_write asks of "root" besides existing: an absolute path.
bool caminho_absoluto(const std::string& caminho);

}  // namespace quadrel::backup
