/*
 * Claims a file name by creating an empty file under it, and gives the name back by deleting that
 * file if it is still empty.
 */
#include <windows.h>

#include "downloads/reserva.h"
#include "system/win32/util/handle.h"
#include "system/win32/util/texto_largo.h"

namespace quadrel {

const char SEPARADOR_DE_PASTA = '\\';

Reserva reservar_nome(const std::string& caminho) {
    // CREATE_NEW fails on any existing name, a link's included, and never
    // follows one.
    const KernelHandle arquivo(::CreateFileW(largo_de_utf8(caminho).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                             FILE_ATTRIBUTE_NORMAL, nullptr));
    // The handle closes on return, but the empty file stays and keeps the name taken.
    if (arquivo) return Reserva::Feita;
    const DWORD erro = ::GetLastError();
    return erro == ERROR_FILE_EXISTS || erro == ERROR_ALREADY_EXISTS ? Reserva::Ocupada : Reserva::Falhou;
}

void devolver_reserva(const std::string& caminho) {
    if (caminho.empty()) return;
    WIN32_FILE_ATTRIBUTE_DATA dados{};
    // A file with even one byte is kept, as it holds content by now; so is a folder or link under
    // that name.
    if (::GetFileAttributesExW(largo_de_utf8(caminho).c_str(), GetFileExInfoStandard, &dados) &&
        !(dados.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
        dados.nFileSizeHigh == 0 && dados.nFileSizeLow == 0)
        ::DeleteFileW(largo_de_utf8(caminho).c_str());
}

}  // namespace quadrel
