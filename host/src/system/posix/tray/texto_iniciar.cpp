#include "tray/bandeja.h"

namespace quadrel {

// Start at login means the user's desktop session, whatever it is called.
const std::string_view TEXTO_INICIAR = "Iniciar com o sistema";

}  // namespace quadrel
