/*
 * Decides whether an executable belongs to the package manager, taking the cheapest evidence
 * first. The build flag settles it at once, then a path under HOME rules it out, and only then are
 * the package file lists read line by line.
 */
#include "util/copia_do_pacote.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace quadrel {
namespace {

bool comeca_com(const std::string& texto, const std::string& inicio) {
    return texto.size() >= inicio.size() && texto.compare(0, inicio.size(), inicio) == 0;
}

// True when caminho lies inside pasta (both absolute, pasta without a
// trailing slash unless it is the root).
bool dentro_de(const std::string& caminho, std::string pasta) {
    while (pasta.size() > 1 && pasta.back() == '/') pasta.pop_back();
    // With HOME set to "/", every absolute path would otherwise count as a per-user copy and skip
    // the lists.
    if (pasta.empty() || pasta == "/") return false;
    return comeca_com(caminho, pasta + "/");
}

}  // namespace

bool compilado_para_pacote() {
#ifdef QUADREL_COMPILADO_PARA_PACOTE
    return true;
#else
    return false;
#endif
}

bool listado_em_pacote(const std::string& executavel, const std::string& pasta_listas) {
    if (executavel.empty() || executavel.front() != '/') return false;
    // Dropping four characters keeps the second slash: "/usr/bin/x" becomes "/bin/x". It stays
    // empty for paths outside /usr, which disables the second comparison.
    const std::string sem_usr = comeca_com(executavel, "/usr/") ? executavel.substr(4) : std::string();
    std::error_code erro;
    std::filesystem::directory_iterator listas(pasta_listas, erro);
    if (erro) return false;
    for (const auto& entrada : listas) {
        const std::filesystem::path& lista = entrada.path();
        if (lista.extension() != ".list") continue;
        std::ifstream arquivo(lista);
        std::string linha;
        while (std::getline(arquivo, linha))
            if (linha == executavel || (!sem_usr.empty() && linha == sem_usr)) return true;
    }
    return false;
}

bool copia_do_gestor_de_pacotes(const std::string& executavel) {
    if (compilado_para_pacote()) return true;
    const char* casa = std::getenv("HOME");
    if (casa && dentro_de(executavel, casa)) return false;
    return listado_em_pacote(executavel);
}

}  // namespace quadrel
