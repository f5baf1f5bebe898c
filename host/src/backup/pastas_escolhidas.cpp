/*
 * Keeps the list of picked folders in memory and mirrors it to a file. Both lembrar and real_de
 * load that file on first use, under the mutex, and compare folders by chave_da_raiz rather than
 * by raw text. Each pick rewrites the whole file through serializar_pastas, and interpretar_pastas
 * accepts only what keeps the same format and bounds.
 */
#include "backup/pastas_escolhidas.h"

#include <algorithm>
#include <utility>

namespace quadrel::backup {
namespace {

constexpr std::string_view CABECALHO = "quadrel pastas de backup 1\n";
// The largest content that serializar_pastas can give for a full list: 27 header bytes plus 32 * 2
// * 4097, a path and its NUL each time, makes 262235.
constexpr std::size_t MAXIMO_ARQUIVO =
    CABECALHO.size() + MAXIMO_PASTAS_LEMBRADAS * 2 * (MAXIMO_CAMINHO_LEMBRADO + 1);

// A NUL inside a path would end its field early in the file and shift every later pair.
bool cabe(const std::string& caminho) {
    return !caminho.empty() && caminho.size() <= MAXIMO_CAMINHO_LEMBRADO && caminho.find('\0') == std::string::npos;
}

}  // namespace

std::string arquivo_das_pastas(const std::string& pasta_de_dados) {
    if (pasta_de_dados.empty()) return {};
#ifdef _WIN32
    return pasta_de_dados + "\\pastas-de-backup";
#else
    return pasta_de_dados + "/pastas-de-backup";
#endif
}

std::string serializar_pastas(const std::vector<PastaEscolhida>& pastas) {
    std::string conteudo(CABECALHO);
    for (const auto& pasta : pastas) {
        conteudo += pasta.devolvida;
        conteudo += '\0';
        conteudo += pasta.real;
        conteudo += '\0';
    }
    return conteudo;
}

std::optional<std::vector<PastaEscolhida>> interpretar_pastas(std::string_view conteudo) {
    if (conteudo.size() > MAXIMO_ARQUIVO || conteudo.substr(0, CABECALHO.size()) != CABECALHO) return std::nullopt;
    conteudo.remove_prefix(CABECALHO.size());
    std::vector<std::string> campos;
    while (!conteudo.empty()) {
        const std::size_t fim = conteudo.find('\0');
        if (fim == std::string_view::npos) return std::nullopt;  // cut short
        campos.emplace_back(conteudo.substr(0, fim));
        if (!cabe(campos.back())) return std::nullopt;
        conteudo.remove_prefix(fim + 1);
    }
    // Fields go in pairs, devolvida then real, so an odd count means half a folder.
    if (campos.size() % 2 != 0 || campos.size() / 2 > MAXIMO_PASTAS_LEMBRADAS) return std::nullopt;
    std::vector<PastaEscolhida> pastas;
    for (std::size_t i = 0; i < campos.size(); i += 2)
        pastas.push_back({std::move(campos[i]), std::move(campos[i + 1])});
    return pastas;
}

PastasEscolhidas::PastasEscolhidas(std::string arquivo) : arquivo_(std::move(arquivo)) {}

// The caller holds mutex_, since this const method fills the mutable list.
void PastasEscolhidas::carregar() const {
    if (carregado_) return;
    // Set before reading, so a missing or damaged file is tried once and leaves the list empty.
    carregado_ = true;
    if (arquivo_.empty()) return;
    if (auto conteudo = ler_arquivo_pequeno(arquivo_, MAXIMO_ARQUIVO))
        if (auto pastas = interpretar_pastas(*conteudo)) escolhidas_ = std::move(*pastas);
}

void PastasEscolhidas::lembrar(const std::string& devolvida) {
    if (!cabe(devolvida)) return;
    // Resolved before the lock is taken, so other callers do not wait for this disk access.
    auto real = caminho_real_da_pasta(devolvida);
    if (!real || !cabe(*real)) return;
    std::lock_guard trava(mutex_);
    carregar();
    const std::string chave = chave_da_raiz(devolvida);
    // A folder picked again loses its old entry, so it moves to the newest end with its present
    // real path.
    std::erase_if(escolhidas_, [&](const PastaEscolhida& p) { return chave_da_raiz(p.devolvida) == chave; });
    escolhidas_.push_back({devolvida, std::move(*real)});
    if (escolhidas_.size() > MAXIMO_PASTAS_LEMBRADAS)
        escolhidas_.erase(escolhidas_.begin(),
                          escolhidas_.begin() + static_cast<std::ptrdiff_t>(escolhidas_.size() - MAXIMO_PASTAS_LEMBRADAS));
    // Not saved: still picked for this run, and picked again after a restart.
    if (!arquivo_.empty()) gravar_arquivo_privado(arquivo_, serializar_pastas(escolhidas_));
}

std::optional<std::string> PastasEscolhidas::real_de(const std::string& root) const {
    if (!cabe(root)) return std::nullopt;
    const std::string chave = chave_da_raiz(root);
    std::lock_guard trava(mutex_);
    carregar();
    // Newest first, so the latest pick wins if a loaded file holds one key twice.
    for (auto it = escolhidas_.rbegin(); it != escolhidas_.rend(); ++it)
        if (chave_da_raiz(it->devolvida) == chave) return it->real;
    return std::nullopt;
}

}  // namespace quadrel::backup
