// URL parsing for host logic, so that no caller needs to know the parser.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quadrel {

struct UrlAnalisada {
    std::string esquema;  // lower case
    std::string usuario;
    std::string host;     // lower case for special schemes
    int porta = -1;       // -1 when none is written
    std::string caminho;
    std::optional<std::string> consulta;
    std::optional<std::string> fragmento;

    // The port that applies: the written one or the scheme's default.
    int porta_efetiva() const;
    // scheme://host[:port], the form origins are compared in.
    std::string origem() const;
};

// Parses an absolute URL; nullopt when it is not one.
std::optional<UrlAnalisada> analisar_url(std::string_view texto);

// Same scheme, host and effective port. A text comparison of addresses is
// not enough: "http://localhost:3001.evil.example" begins with
// "http://localhost:3001".
bool mesma_origem(const UrlAnalisada& a, const UrlAnalisada& b);

// The text with its percent escapes undone; nullopt when a "%" is not
// followed by two hex digits.
std::optional<std::string> sem_escapes_percentuais(std::string_view texto);

// ASCII lower case, as URL schemes and hosts compare.
std::string minusculas(std::string texto);

}  // namespace quadrel
