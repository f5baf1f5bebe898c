/*
 * Deletes a target's leftover temporary files from a folder, listing them all before the first
 * deletion so that the search does not run over a changing folder.
 */
#include <windows.h>

#include <vector>

#include "backup/temporarios.h"
#include "system/win32/backup/pasta.h"
#include "system/win32/util/handle.h"
#include "system/win32/util/texto_largo.h"

namespace quadrel::backup {

void remover_temporarios_abandonados(int pasta, const std::string& nome_alvo) {
    const std::wstring dentro = caminho_em(pasta, prefixo_temporario(nome_alvo) + "*" + std::string(SUFIXO_TEMPORARIO));
    WIN32_FIND_DATAW entrada{};
    FindHandle busca(::FindFirstFileW(dentro.c_str(), &entrada));
    if (!busca) return;
    std::vector<std::wstring> sobras;
    const std::wstring inicio = largo_de_utf8(prefixo_temporario(nome_alvo));
    do {
        // The pattern also matches short 8.3 names; only the long name counts.
        const std::wstring_view nome(entrada.cFileName);
        // This comparison minds case, unlike the search pattern, and folders are passed over.
        if (nome.substr(0, inicio.size()) == inicio && !(entrada.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            sobras.emplace_back(nome);
    } while (::FindNextFileW(busca.get(), &entrada));
    busca.close();
    std::wstring base = caminho_da_pasta(pasta);
    if (!base.empty() && base.back() != L'\\') base += L'\\';
    // Best effort: a file that cannot be deleted, such as one another program holds open, is left
    // and the rest still go.
    for (const auto& sobra : sobras) ::DeleteFileW((base + sobra).c_str());
}

}  // namespace quadrel::backup
