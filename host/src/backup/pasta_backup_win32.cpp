#include <windows.h>

#include "backup/pasta_backup.h"
#include "util/texto_largo.h"

namespace quadrel::backup {
namespace {

bool separador(char c) { return c == '/' || c == '\\'; }

}  // namespace

bool pasta_existente(const std::string& caminho) {
    // A NUL inside the text would make the system see a shorter, different path.
    if (caminho.empty() || caminho.find('\0') != std::string::npos) return false;
    // Opened rather than asked for attributes: those would be a link's own.
    const HANDLE pasta = ::CreateFileW(largo_de_utf8(caminho).c_str(), FILE_READ_ATTRIBUTES,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (pasta == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool e_pasta =
        ::GetFileInformationByHandle(pasta, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    ::CloseHandle(pasta);
    return e_pasta;
}

// "C:\x" or a network or device path ("\\server\share", "\\?\C:\x"). "C:x"
// and "\x" depend on the current drive and its folder: not absolute.
bool caminho_absoluto(const std::string& caminho) {
    if (caminho.size() >= 3 && ((caminho[0] >= 'A' && caminho[0] <= 'Z') || (caminho[0] >= 'a' && caminho[0] <= 'z')) &&
        caminho[1] == ':' && separador(caminho[2]))
        return true;
    return caminho.size() >= 3 && separador(caminho[0]) && separador(caminho[1]);
}

}  // namespace quadrel::backup
