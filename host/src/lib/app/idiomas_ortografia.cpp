/*
 * Builds the spell-checking list from the locale names, with the application's own language always
 * first.
 */
#include "app/idiomas_ortografia.h"

#include <algorithm>

namespace quadrel {
namespace {

// Without '.' or '@' the find gives npos and substr keeps the whole name.
std::string sem_codificacao(const std::string& nome) { return nome.substr(0, nome.find_first_of(".@")); }

std::string lingua(const std::string& nome) { return nome.substr(0, nome.find('_')); }

}  // namespace

std::vector<std::string> idiomas_ortografia(const std::vector<std::string>& nomes_locale) {
    std::vector<std::string> idiomas{IDIOMA_PRINCIPAL};
    for (const auto& completo : nomes_locale) {
        std::string nome = sem_codificacao(completo);
        if (nome.empty() || nome == "C" || nome == "POSIX") continue;
        if (std::find(idiomas.begin(), idiomas.end(), nome) != idiomas.end()) continue;
        // Only a bare name can be dropped here, and only if a regional form came earlier:
        // "pt_BR.UTF-8", "en_US", "en", "C" gives pt_BR, en_US, while "en" before "en_US" keeps
        // both.
        bool regional_presente = nome.find('_') == std::string::npos &&
                                 std::any_of(idiomas.begin(), idiomas.end(), [&](const std::string& i) {
                                     return i.find('_') != std::string::npos && lingua(i) == nome;
                                 });
        if (!regional_presente) idiomas.push_back(nome);
    }
    return idiomas;
}

}  // namespace quadrel
