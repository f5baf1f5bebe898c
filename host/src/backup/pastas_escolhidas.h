// The folders the user picked in the backup dialog: the only ones a page may
// write into or open. A page shows other people's content, so a "root" it
// merely names is never enough; the user's own choice in the dialog is. The
// list is kept in the program's data folder, readable by the user alone, so
// a folder picked in an earlier run keeps working after a restart.
#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quadrel::backup {

struct PastaEscolhida {
    // The path as the dialog returned it, which the page passes back as "root".
    std::string devolvida;
    // Where it led when it was picked, every link resolved: the folder is
    // opened by this path alone, never through a link put there later.
    std::string real;
};

// The most recent picks are kept; an older one falls off and has to be
// picked again.
inline constexpr std::size_t MAXIMO_PASTAS_LEMBRADAS = 32;
// Longer paths are never remembered: no system here opens them.
inline constexpr std::size_t MAXIMO_CAMINHO_LEMBRADO = 4096;

class PastasEscolhidas {
public:
    // arquivo: the file the list is kept in; empty keeps it for this run only.
    explicit PastasEscolhidas(std::string arquivo);

    // Remembers the folder the dialog returned, with the place it leads to
    // now, as the most recent pick. A path that is no existing folder, or
    // too long, is not remembered. A list that cannot be saved still holds
    // for this run.
    void lembrar(const std::string& devolvida);

    // The real path of the picked folder "root" names: the text the dialog
    // returned, a trailing separator aside (on Windows also in any case and
    // with either separator). nullopt when the user never picked it.
    std::optional<std::string> real_de(const std::string& root) const;

private:
    void carregar() const;

    std::string arquivo_;
    mutable std::mutex mutex_;
    mutable bool carregado_ = false;
    mutable std::vector<PastaEscolhida> escolhidas_;  // oldest first
};

// "<pasta de dados>/pastas-de-backup", or empty when there is no data folder.
std::string arquivo_das_pastas(const std::string& pasta_de_dados);

// The file's content: a header line, then each folder's two paths, each
// ended by a NUL (no path holds one), oldest first.
std::string serializar_pastas(const std::vector<PastaEscolhida>& pastas);
// nullopt for anything that is not such a content within the bounds above:
// a damaged file then remembers nothing rather than something half-read.
std::optional<std::vector<PastaEscolhida>> interpretar_pastas(std::string_view conteudo);

// What differs per system (system/posix/backup/pastas_escolhidas.cpp and its
// Windows twin).

// The form two spellings of one picked folder share.
std::string chave_da_raiz(const std::string& root);
// The folder's real path now, every link resolved; nullopt when it is no
// existing folder or the path is not absolute.
std::optional<std::string> caminho_real_da_pasta(const std::string& caminho);
// The whole content of a small file, nullopt when missing, unreadable, not
// a regular file or longer than "limite".
std::optional<std::string> ler_arquivo_pequeno(const std::string& arquivo, std::size_t limite);
// Replaces the file whole (temporary file, flush, rename), readable and
// writable by the user alone, making its folder (the user's alone too) when
// missing. false when any step failed; the old file then stays.
bool gravar_arquivo_privado(const std::string& arquivo, std::string_view conteudo);

}  // namespace quadrel::backup
