// Real folders for the backup tests: a temporary folder removed afterwards,
// and what a test needs to look at files the commands wrote.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>

#include "../../unit/support/pasta_unica.h"

namespace quadrel::testing {

namespace fs = std::filesystem;

class PastaTemporaria {
public:
    PastaTemporaria() : caminho_(criar_pasta_unica("quadrel-backup-")) {}
    PastaTemporaria(const PastaTemporaria&) = delete;
    PastaTemporaria& operator=(const PastaTemporaria&) = delete;
    ~PastaTemporaria() {
        std::error_code ignorado;
        fs::remove_all(caminho_, ignorado);
    }

    const fs::path& caminho() const { return caminho_; }
    std::string str() const { return caminho_.string(); }
    fs::path operator/(const std::string& rel) const { return caminho_ / rel; }

private:
    fs::path caminho_;
};

inline std::optional<std::string> ler(const fs::path& arquivo) {
    std::ifstream in(arquivo, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void gravar(const fs::path& arquivo, const std::string& conteudo) {
    fs::create_directories(arquivo.parent_path());
    std::ofstream out(arquivo, std::ios::binary | std::ios::trunc);
    out << conteudo;
    if (!out) throw std::runtime_error("could not write " + arquivo.string());
}

// Every entry below the folder, as relative paths; folders end in "/".
// Links are listed, not followed.
inline std::set<std::string> arvore(const fs::path& pasta) {
    std::set<std::string> nomes;
    for (auto it = fs::recursive_directory_iterator(pasta); it != fs::recursive_directory_iterator(); ++it) {
        // lexically: fs::relative would resolve links and name their targets.
        std::string rel = it->path().lexically_relative(pasta).generic_string();
        if (it->is_directory() && !it->is_symlink()) rel += "/";
        nomes.insert(rel);
    }
    return nomes;
}

inline std::string listar(const std::set<std::string>& nomes) {
    std::ostringstream out;
    for (const auto& n : nomes) out << "[" << n << "]";
    return out.str();
}

// A fixed, old modification time, so that "unchanged" needs no wait for the
// clock to move.
// Whole seconds, which every file system keeps exactly.
inline const fs::file_time_type MOMENTO_ANTIGO =
    std::chrono::floor<std::chrono::seconds>(fs::file_time_type::clock::now() - std::chrono::hours(24 * 365 * 10));

inline void envelhecer(const fs::path& arquivo) { fs::last_write_time(arquivo, MOMENTO_ANTIGO); }

inline bool envelhecido(const fs::path& arquivo) { return fs::last_write_time(arquivo) == MOMENTO_ANTIGO; }

}  // namespace quadrel::testing
