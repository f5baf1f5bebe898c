// The system's own display text for a Windows error code, in the user's
// language, as Explorer would show it. Windows only.
#pragma once

#include <string>

namespace quadrel {

std::string texto_erro_sistema(unsigned long codigo);

}  // namespace quadrel
