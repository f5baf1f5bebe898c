#include <windows.h>

#include "backup/chave_destino.h"
#include "system/win32/util/texto_largo.h"

namespace quadrel::backup {

// The whole key in the file system's own upper case, as NTFS compares names.
std::string chave_do_destino(const std::string& real, const std::vector<std::string>& nomes) {
    std::wstring chave = largo_de_utf8(real);
    while (!chave.empty() && (chave.back() == L'\\' || chave.back() == L'/')) chave.pop_back();
    for (const auto& nome : nomes) chave += L'\\' + largo_de_utf8(nome);
    if (!chave.empty())
        ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, chave.data(), static_cast<int>(chave.size()),
                        chave.data(), static_cast<int>(chave.size()), nullptr, nullptr, 0);
    return utf8_de_largo(chave);
}

}  // namespace quadrel::backup
