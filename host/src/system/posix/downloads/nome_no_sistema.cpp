/*
 * Hands the name back unchanged: no translation is applied on POSIX.
 */
#include "downloads/nome_no_sistema.h"

namespace quadrel {

std::string nome_no_sistema(std::string nome) { return nome; }

}  // namespace quadrel
