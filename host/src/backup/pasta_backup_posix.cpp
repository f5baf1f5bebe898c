#include "backup/pasta_backup.h"

#include <sys/stat.h>

namespace quadrel::backup {

bool pasta_existente(const std::string& caminho) {
    // A NUL inside the text would make the system see a shorter, different path.
    if (caminho.empty() || caminho.find('\0') != std::string::npos) return false;
    struct stat info {};
    return ::stat(caminho.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool caminho_absoluto(const std::string& caminho) { return !caminho.empty() && caminho.front() == '/'; }

}  // namespace quadrel::backup
