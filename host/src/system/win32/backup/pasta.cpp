/*
 * Bridges the C runtime descriptors that stand for open files and folders and the Windows handles
 * beneath them. A folder is passed around as a descriptor, and its path is asked of the system
 * anew each time a name is appended, so a folder renamed meanwhile is still found. abrir_subpasta
 * gives back a raw handle that the caller must own, and descritor_de can take it over for the next
 * step down.
 */
#include "system/win32/backup/pasta.h"

#include <fcntl.h>
#include <io.h>

#include "system/win32/util/handle.h"
#include "system/win32/util/texto_largo.h"

namespace quadrel::backup {

Descritor descritor_de(HANDLE handle) {
    // Owned from the start, so that both failing returns below close the handle.
    KernelHandle dono(handle);
    if (!dono) return Descritor();
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(dono.get()), _O_RDONLY | _O_BINARY);
    if (fd < 0) return Descritor();
    // The descriptor closes it from now on.
    dono.release();
    return Descritor(fd);
}

HANDLE handle_de(int descritor) { return reinterpret_cast<HANDLE>(::_get_osfhandle(descritor)); }

std::wstring caminho_da_pasta(int pasta) {
    const HANDLE handle = handle_de(pasta);
    std::wstring caminho(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetFinalPathNameByHandleW(handle, caminho.data(), static_cast<DWORD>(caminho.size()),
                                                    FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0) return {};
        // A path that fits returns its length without the terminator; one that does not returns
        // the size needed with it. A 300-character path gives 301 against 260, grows the buffer to
        // 302 and is asked for again.
        if (n < caminho.size()) {
            caminho.resize(n);
            return caminho;
        }
        caminho.resize(n + 1);
    }
}

std::wstring caminho_em(int pasta, const std::string& nome) {
    std::wstring caminho = caminho_da_pasta(pasta);
    if (!caminho.empty() && caminho.back() != L'\\') caminho += L'\\';
    return caminho + largo_de_utf8(nome);
}

HANDLE abrir_subpasta(int pasta, const std::string& nome) {
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link or junction itself, so that
    // one put in place after a check is seen here instead of followed.
    KernelHandle handle(::CreateFileW(caminho_em(pasta, nome).c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE |
                                          FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!handle) return INVALID_HANDLE_VALUE;
    BY_HANDLE_FILE_INFORMATION info{};
    DWORD erro = 0;
    if (!::GetFileInformationByHandle(handle.get(), &info))
        erro = ::GetLastError();
    else if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        erro = ERROR_REPARSE_TAG_INVALID;
    else if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        erro = ERROR_DIRECTORY;
    if (erro == 0) return handle.release();
    // Closed before the error is set, since the close could overwrite the last error the caller
    // reads.
    handle.close();
    ::SetLastError(erro);
    return INVALID_HANDLE_VALUE;
}

}  // namespace quadrel::backup
