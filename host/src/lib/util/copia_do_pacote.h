// Whether the running program is the package manager's copy. That copy is
// the package manager's to replace, and the package's own desktop entry is
// its link handler: it neither updates itself nor writes entries for the
// user, whatever user runs it (root too, who may write anywhere).
#pragma once

#include <string>

namespace quadrel {

// Where dpkg keeps the file list of every installed package (<name>.list).
inline constexpr const char* PASTA_LISTAS_DPKG = "/var/lib/dpkg/info";

// True in the package build (configured with -DQUADREL_PACKAGE_BUILD=ON).
bool compilado_para_pacote();

// True when an installed package's file list names the executable: a line
// equal to its path, or to the path without /usr on a merged-/usr system,
// where dpkg may list /bin/x for what the kernel reports as /usr/bin/x. An
// absent or unreadable database names nothing.
bool listado_em_pacote(const std::string& executavel, const std::string& pasta_listas = PASTA_LISTAS_DPKG);

// Either of the two for the program at executavel. A program under the
// user's home folder is a per-user copy, and its start reads no package
// database.
bool copia_do_gestor_de_pacotes(const std::string& executavel);

}  // namespace quadrel
