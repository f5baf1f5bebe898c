// Folders and files of the backup as Windows handles. Windows only.
#pragma once

#include <windows.h>

#include <string>

#include "util/descritor.h"

namespace quadrel::backup {

// Takes the handle into a descriptor that closes it; invalid (and the handle
// closed) when the C runtime refuses it.
Descritor descritor_de(HANDLE handle);

// The handle a descriptor of descritor_de holds.
HANDLE handle_de(int descritor);

// The folder's own path now, in the long form ("\\?\C:\..."), so that no
// length limit or name rewriting applies to what is appended to it.
std::wstring caminho_da_pasta(int pasta);

// "pasta\nome".
std::wstring caminho_em(int pasta, const std::string& nome);

// Opens a folder below "pasta" without following a link or junction there.
// INVALID_HANDLE_VALUE with the last error set when it is not a plain folder
// (ERROR_DIRECTORY) or cannot be opened; ERROR_REPARSE_TAG_INVALID when a
// link or junction stands there.
HANDLE abrir_subpasta(int pasta, const std::string& nome);

}  // namespace quadrel::backup
