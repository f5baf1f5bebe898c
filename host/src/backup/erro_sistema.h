// The file system's own display text for an error number: what the page
// shows when a backup write fails for a reason of the system's.
#pragma once

#include "platform/result.h"

namespace quadrel::backup {

// "numero" is the system's own error number: errno on Linux, the last
// error code on Windows.
Erro erro_do_sistema(int numero);

}  // namespace quadrel::backup
