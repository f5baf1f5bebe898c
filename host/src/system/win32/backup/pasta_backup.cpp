#include <windows.h>

#include "backup/pasta_backup.h"
#include "system/win32/backup/pasta.h"
#include "system/win32/util/handle.h"
#include "system/win32/util/texto_largo.h"

namespace quadrel::backup {

Descritor abrir_pasta_escolhida(const std::string& real) {
    if (real.empty() || real.find('\0') != std::string::npos) return Descritor();
    const std::wstring caminho = largo_de_utf8(real);
    // FILE_FLAG_OPEN_REPARSE_POINT: a link or junction now standing at the
    // folder's own name is opened itself, and refused below.
    KernelHandle handle(::CreateFileW(caminho.c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES |
                                          SYNCHRONIZE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!handle) return Descritor();
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle.get(), &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
        !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return Descritor();
    Descritor pasta = descritor_de(handle.release());
    if (!pasta.valido()) return pasta;
    // One put in place of a folder above it was followed by the open; the
    // folder the handle holds then has another final path than the one
    // remembered at pick time, which is in the same form.
    const std::wstring final = caminho_da_pasta(pasta.get());
    if (final.empty() || ::CompareStringOrdinal(final.data(), static_cast<int>(final.size()), caminho.data(),
                                                static_cast<int>(caminho.size()), TRUE) != CSTR_EQUAL)
        return Descritor();
    return pasta;
}

// Explorer does not take the long form the real path is kept in.
std::string caminho_para_o_gerenciador(const std::string& real) {
    if (real.rfind("\\\\?\\UNC\\", 0) == 0) return "\\\\" + real.substr(8);
    if (real.rfind("\\\\?\\", 0) == 0) return real.substr(4);
    return real;
}

}  // namespace quadrel::backup
