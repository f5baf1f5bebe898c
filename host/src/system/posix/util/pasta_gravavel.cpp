#include "util/pasta_gravavel.h"

#include <fcntl.h>
#include <unistd.h>

namespace quadrel {

std::string pasta_de(const std::string& caminho) {
    const std::size_t barra = caminho.rfind('/');
    if (barra == std::string::npos) return ".";
    if (barra == 0) return "/";
    return caminho.substr(0, barra);
}

bool pasta_gravavel(const std::string& pasta) {
    // Writing a name into a folder takes write and search permission on it.
    return ::faccessat(AT_FDCWD, pasta.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

}  // namespace quadrel
