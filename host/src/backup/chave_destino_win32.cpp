/*
 * Builds the lock key in UTF-16 and hands it back as UTF-8. A folder that cannot be opened, or
 * whose final path is not obtained, keeps the text given in root.
 */
#include <windows.h>

#include "backup/chave_destino.h"
#include "util/texto_largo.h"

namespace quadrel::backup {

// The folder's final path (links and junctions to it resolved), then the
// whole key in the file system's own upper case, as NTFS compares names.
std::string chave_do_destino(const std::string& root, const std::vector<std::string>& nomes) {
    std::wstring chave = largo_de_utf8(root);
    // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a directory.
    const HANDLE pasta = ::CreateFileW(chave.c_str(), FILE_READ_ATTRIBUTES,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (pasta != INVALID_HANDLE_VALUE) {
        std::wstring final(MAX_PATH, L'\0');
        DWORD n = ::GetFinalPathNameByHandleW(pasta, final.data(), static_cast<DWORD>(final.size()), 0);
        // When the buffer is too small the call returns the size needed, terminator included; on
        // success, the length without it. Hence the second call, and the test that n is below the
        // size.
        if (n >= final.size()) {
            final.resize(n + 1);
            n = ::GetFinalPathNameByHandleW(pasta, final.data(), static_cast<DWORD>(final.size()), 0);
        }
        if (n > 0 && n < final.size()) chave.assign(final.data(), n);
        ::CloseHandle(pasta);
    }
    while (!chave.empty() && (chave.back() == L'\\' || chave.back() == L'/')) chave.pop_back();
    for (const auto& nome : nomes) chave += L'\\' + largo_de_utf8(nome);
    // LCMapStringEx refuses a zero length.
    if (!chave.empty())
        ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, chave.data(), static_cast<int>(chave.size()),
                        chave.data(), static_cast<int>(chave.size()), nullptr, nullptr, 0);
    return utf8_de_largo(chave);
}

}  // namespace quadrel::backup
