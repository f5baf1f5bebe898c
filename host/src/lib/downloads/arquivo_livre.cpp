/*
 * Turns a suggested download name into a path reserved in the given folder. The name is cleaned
 * once, then numbered variants are tried until reservar_nome takes one.
 */
#include "downloads/arquivo_livre.h"

#include "downloads/nome_no_sistema.h"
#include "downloads/reserva.h"

namespace quadrel {
namespace {

// Room under the usual 255-byte name limit for " (999)" and the engine's
// own temporary suffix.
constexpr std::size_t MAXIMO_NOME = 200;
constexpr int MAXIMO_ALTERNATIVAS = 999;

// Cut at a character boundary, so the name stays valid UTF-8.
std::string cortar(std::string nome, std::size_t maximo) {
    if (nome.size() <= maximo) return nome;
    // If the byte at the cut continues a character, the cut moves back to that character's first
    // byte, dropping it whole.
    std::size_t fim = maximo;
    while (fim > 0 && (static_cast<unsigned char>(nome[fim]) & 0xC0) == 0x80) --fim;
    nome.resize(fim);
    return nome;
}

}  // namespace

std::string nome_seguro(std::string_view sugerido) {
    if (auto barra = sugerido.find_last_of("/\\"); barra != std::string_view::npos) sugerido.remove_prefix(barra + 1);
    std::string nome;
    for (char c : sugerido)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) nome.push_back(c);
    // A name of only dots and spaces is emptied here, which leads to the "download" fallback.
    nome.erase(0, nome.find_first_not_of(". "));
    while (!nome.empty() && nome.back() == ' ') nome.pop_back();
    nome = nome_no_sistema(cortar(std::move(nome), MAXIMO_NOME));
    return nome.empty() ? "download" : nome;
}

std::string nome_alternativo(const std::string& nome, int n) {
    const std::string marca = " (" + std::to_string(n) + ")";
    auto ponto = nome.rfind('.');
    // A dot in first place starts no extension, so the mark goes at the end. Otherwise "a.tar.gz"
    // with 2 becomes "a.tar (2).gz".
    if (ponto == std::string::npos || ponto == 0) return nome + marca;
    return nome.substr(0, ponto) + marca + nome.substr(ponto);
}

std::optional<std::string> reservar_arquivo(const std::string& pasta, std::string_view sugerido) {
    const std::string nome = nome_seguro(sugerido);
    // Zero tries the plain name, then come 1 to 999; only an occupied name moves on to the next.
    for (int n = 0; n <= MAXIMO_ALTERNATIVAS; ++n) {
        const std::string caminho = pasta + SEPARADOR_DE_PASTA + (n == 0 ? nome : nome_alternativo(nome, n));
        switch (reservar_nome(caminho)) {
            case Reserva::Feita: return caminho;
            case Reserva::Ocupada: break;
            case Reserva::Falhou: return std::nullopt;
        }
    }
    return std::nullopt;
}

}  // namespace quadrel
