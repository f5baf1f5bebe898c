#include <windows.h>

#include "backup/abertura_comparacao.h"
#include "system/win32/backup/pasta.h"
#include "system/win32/util/handle.h"

namespace quadrel::backup {

// Shared with every other reader and writer: the comparison must never stand
// in another program's way. FILE_FLAG_OPEN_REPARSE_POINT: a link is never
// the target.
Descritor abrir_com_tamanho(int pasta, const std::string& nome, std::size_t tamanho) {
    KernelHandle handle(
        ::CreateFileW(caminho_em(pasta, nome).c_str(), GENERIC_READ,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                      FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!handle) return Descritor();
    BY_HANDLE_FILE_INFORMATION info{};
    // Different lengths cannot hold the same bytes: no need to read.
    if (!::GetFileInformationByHandle(handle.get(), &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
        ::GetFileType(handle.get()) != FILE_TYPE_DISK ||
        ((static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow) != tamanho) {
        return Descritor();
    }
    return descritor_de(handle.release());
}

}  // namespace quadrel::backup
