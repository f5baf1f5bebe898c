#include "platform/win32/file_manager.h"

#include <windows.h>
#include <shellapi.h>

#include "platform/win32/registry.h"
#include "system/win32/util/texto_largo.h"

namespace quadrel::win32 {

Status open_in_explorer(const std::string& path) {
    // Explorer itself, with the folder as one argument: the folder is
    // opened, never run, whatever its name looks like.
    const std::wstring arguments = quoted(largo_de_utf8(path));
    const auto result = reinterpret_cast<INT_PTR>(
        ::ShellExecuteW(nullptr, L"open", L"explorer.exe", arguments.c_str(), nullptr, SW_SHOWNORMAL));
    if (result <= 32) return Erro{"Não foi possível abrir a pasta no Explorador de Arquivos."};
    return {};
}

}  // namespace quadrel::win32
