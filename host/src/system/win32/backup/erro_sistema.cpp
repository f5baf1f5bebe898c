/*
 * Turns a Win32 error number into an Erro holding the system's text.
 */
#include "backup/erro_sistema.h"
#include "system/win32/util/texto_erro_sistema.h"

namespace quadrel::backup {

Erro erro_do_sistema(int numero) { return Erro{texto_erro_sistema(static_cast<unsigned long>(numero))}; }

}  // namespace quadrel::backup
