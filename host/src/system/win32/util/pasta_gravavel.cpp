#include <windows.h>

#include "system/win32/util/handle.h"
#include "system/win32/util/texto_largo.h"
#include "util/pasta_gravavel.h"

namespace quadrel {

// Either separator; "C:\" for a file at a drive's root.
std::string pasta_de(const std::string& caminho) {
    const std::size_t barra = caminho.find_last_of("/\\");
    if (barra == std::string::npos) return ".";
    if (barra == 0 || (barra == 2 && caminho[1] == ':')) return caminho.substr(0, barra + 1);
    return caminho.substr(0, barra);
}

// Windows decides through the folder's ACL, inherited rights, a read-only
// volume and virtualisation of protected folders together: creating a file
// there is the one question that takes them all into account. The file is
// removed by the system when its handle closes.
bool pasta_gravavel(const std::string& pasta) {
    std::wstring caminho = largo_de_utf8(pasta);
    if (!caminho.empty() && caminho.back() != L'\\' && caminho.back() != L'/') caminho += L'\\';
    caminho += L".quadrel-gravavel-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
               std::to_wstring(::GetCurrentThreadId());
    // Removed again as it is closed.
    const KernelHandle prova(::CreateFileW(caminho.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                           FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE,
                                           nullptr));
    return prova.valid();
}

}  // namespace quadrel
