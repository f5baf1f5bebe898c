/*
 * Holds the Portuguese label for starting the program with Windows.
 */
#include "tray/bandeja.h"

namespace quadrel {

const std::string_view TEXTO_INICIAR = "Iniciar com o Windows";

}  // namespace quadrel
