// Finding the target file's folder below the backup folder without ever
// following a link there, and making the folders that are missing.
#pragma once

#include <string>
#include <vector>

#include "platform/result.h"
#include "util/descritor.h"

namespace quadrel::backup {

struct Destino {
    // The deepest folder on the way to the target that exists now.
    Descritor pasta;
    // The folders still to be made below it, outermost first.
    std::vector<std::string> faltando;
    // The file's own name.
    std::string nome;
    // The target exists as a regular file (then faltando is empty).
    bool arquivo_existe = false;
    // A system error number (see erro_do_sistema) the write is already known to meet (a directory where
    // the file should be, a file where a folder should be, no access), or 0.
    int erro = 0;
};

// Walks "nomes" (at least one) from the open backup folder "raiz", relative
// to it. Fails only with the host's invalid-path message: some component
// below "raiz" is a symbolic link, wherever it points, or there are no
// names. Changes nothing on disk.
Result<Destino> localizar_destino(Descritor raiz, const std::vector<std::string>& nomes);

// Makes the missing folders, parents first, and moves "pasta" to the target's
// own folder. Folders made before a failure stay.
Status criar_pastas(Destino& destino);

}  // namespace quadrel::backup
