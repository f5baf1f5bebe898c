/*
 * Recognises names and characters that Windows treats specially, by comparing bytes with fixed
 * lists. Only ASCII letters are folded, so the result does not depend on the locale.
 */
#include "util/nomes_windows.h"

#include <array>

namespace quadrel {
namespace {

char maiuscula(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool igual_sem_caixa(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (maiuscula(a[i]) != maiuscula(b[i])) return false;
    return true;
}

}  // namespace

// The digits include the superscripts ¹ ² ³, which Windows also takes for ports.
bool nome_de_dispositivo_windows(std::string_view nome) {
    // Only the part before the first dot counts, less its trailing spaces: "Com1 .tar.gz" is
    // tested as "Com1".
    std::string_view raiz = nome.substr(0, nome.find('.'));
    while (!raiz.empty() && raiz.back() == ' ') raiz.remove_suffix(1);
    constexpr std::array<std::string_view, 6> fixos{"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (std::string_view fixo : fixos)
        if (igual_sem_caixa(raiz, fixo)) return true;
    // Ports need a three-letter prefix and a digit, so "COM" alone is an ordinary name.
    if (raiz.size() < 4) return false;
    const std::string_view prefixo = raiz.substr(0, 3);
    if (!igual_sem_caixa(prefixo, "COM") && !igual_sem_caixa(prefixo, "LPT")) return false;
    const std::string_view numero = raiz.substr(3);
    if (numero.size() == 1) return numero[0] >= '0' && numero[0] <= '9';
    // A superscript digit takes two bytes in UTF-8, so it is compared as a whole text.
    return numero == "\xc2\xb9" || numero == "\xc2\xb2" || numero == "\xc2\xb3";
}

bool caractere_recusado_windows(char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == ':' || c == '<' || c == '>' || c == '"' || c == '|' ||
           c == '?' || c == '*';
}

}  // namespace quadrel
