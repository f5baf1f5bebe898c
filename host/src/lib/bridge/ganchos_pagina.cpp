/*
 * Builds the short scripts by which the host notifies the page, and runs them in the main window.
 * Each hook function picks a target on the page's global object and formats its argument; funcao
 * or metodo wraps that in a test, so that a page without the hook does nothing. Free text goes
 * through texto_para_script, which keeps it inside one string literal. The builders only return
 * text: avaliar_na_janela_principal is what sends it.
 */
#include "bridge/ganchos_pagina.h"

#include <cstdio>

namespace quadrel {
namespace {

// For "f" and "1" this gives window.f && window.f(1). The fixed parts take 20 characters, so the
// reserve covers the whole script.
std::string funcao(std::string_view nome, std::string_view argumentos) {
    std::string s;
    s.reserve(nome.size() * 2 + argumentos.size() + 24);
    s.append("window.").append(nome).append(" && window.").append(nome).append("(");
    s.append(argumentos).append(")");
    return s;
}

// For "O", "m" and "1" this gives window.O && window.O.m(1). Only the object is tested, so a page
// that defines it must define the method as well.
std::string metodo(std::string_view objeto, std::string_view nome, std::string_view argumentos) {
    std::string s;
    s.append("window.").append(objeto).append(" && window.").append(objeto).append(".");
    s.append(nome).append("(").append(argumentos).append(")");
    return s;
}

}  // namespace

// Works byte by byte. Quotes, backslashes and control characters are escaped because they would
// end or break the literal; other UTF-8 sequences pass through unchanged.
std::string texto_para_script(std::string_view texto) {
    std::string s;
    s.reserve(texto.size() + 2);
    s.push_back('"');
    for (std::size_t i = 0; i < texto.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(texto[i]);
        switch (c) {
            case '\\': s.append("\\\\"); break;
            case '"': s.append("\\\""); break;
            case '\n': s.append("\\n"); break;
            case '\r': s.append("\\r"); break;
            case '\t': s.append("\\t"); break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04x", c);
                    s.append(escape);
                } else if (c == 0xe2 && i + 2 < texto.size() && static_cast<unsigned char>(texto[i + 1]) == 0x80 &&
                           (static_cast<unsigned char>(texto[i + 2]) == 0xa8 ||
                            static_cast<unsigned char>(texto[i + 2]) == 0xa9)) {
                    // U+2028 and U+2029 end a line in older engines' literals.
                    s.append(static_cast<unsigned char>(texto[i + 2]) == 0xa8 ? "\\u2028" : "\\u2029");
                    // Skips the second and third bytes of the separator; the loop's own increment
                    // then leaves the first.
                    i += 2;
                } else {
                    s.push_back(static_cast<char>(c));
                }
        }
    }
    s.push_back('"');
    return s;
}

void avaliar_na_janela_principal(const Aplicacao& app, const std::string& script) {
    // Hooks are notices to the page; a window gone or a page between loads
    // simply misses one, as a page that is not listening would.
    if (auto janela = app.janela_principal()) (void)janela->evaluate_script(script);
}

namespace ganchos {

// The arguments come out as 'tipo', 'detalhe', so an apostrophe, a backslash or a line break in
// either would break the script.
std::string mostrar_erro(std::string_view tipo, std::string_view detalhe) {
    std::string argumentos;
    argumentos.append("'").append(tipo).append("', '").append(detalhe).append("'");
    return funcao("mostrarErro", argumentos);
}

std::string mostrar_atualizacao(std::string_view versao) {
    return funcao("mostrarAtualizacao", texto_para_script(versao));
}

// The number goes in bare, so the page receives a number and not a string. Being unsigned, it can
// never collide with the -1 that PROGRESSO_FALHOU sends.
std::string progresso_atualizacao(std::uint64_t percentual) {
    return funcao("progressoAtualizacao", std::to_string(percentual));
}

std::string atualizacao_pronta(std::string_view versao) {
    return metodo("OrvalisUpdate", "pronta", texto_para_script(versao));
}

std::string abrir_link(std::string_view caminho) {
    return metodo("OrvalisDesktop", "abrirLink", texto_para_script(caminho));
}

}  // namespace ganchos
}  // namespace quadrel
