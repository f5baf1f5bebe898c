/*
 * Deletes the leftover temporary files of one target name from a folder the caller holds open,
 * matching entries by prefix and suffix. Failures are silent: a folder that cannot be read or a
 * file that cannot be removed is skipped.
 */
#include "backup/temporarios.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <string_view>
#include <vector>

namespace quadrel::backup {

void remover_temporarios_abandonados(int pasta, const std::string& nome_alvo) {
    // A descriptor of its own, so that reading the folder shares no offset
    // with the caller's.
    int fd = ::openat(pasta, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    DIR* leitura = ::fdopendir(fd);
    if (!leitura) {
        ::close(fd);
        return;
    }
    const std::string inicio = prefixo_temporario(nome_alvo);
    // Names are copied out before deleting: d_name may be overwritten by the next readdir.
    std::vector<std::string> sobras;
    while (dirent* entrada = ::readdir(leitura)) {
        std::string_view nome(entrada->d_name);
        // Strictly longer, so prefix and suffix cannot overlap.
        if (nome.size() > inicio.size() + SUFIXO_TEMPORARIO.size() && nome.substr(0, inicio.size()) == inicio &&
            nome.substr(nome.size() - SUFIXO_TEMPORARIO.size()) == SUFIXO_TEMPORARIO)
            sobras.emplace_back(nome);
    }
    for (const auto& sobra : sobras) ::unlinkat(::dirfd(leitura), sobra.c_str(), 0);
    ::closedir(leitura);
}

}  // namespace quadrel::backup
