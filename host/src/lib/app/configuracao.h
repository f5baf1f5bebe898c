// The application's compiled-in configuration, parsed and checked once at
// start. A configuration that fails these checks stops the program before
// any window exists.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace quadrel {

struct CorRgb {
    std::uint8_t r = 0, g = 0, b = 0;
};

struct ConfiguracaoJanela {
    std::string rotulo;
    std::string pagina_inicial;
    std::string titulo;
    int largura = 0;
    int altura = 0;
    int largura_minima = 0;
    int altura_minima = 0;
    bool centralizada = true;
    bool visivel = false;
    bool decorada = true;
    bool arrastar_soltar_nativo = true;
    bool tema_escuro = false;
    CorRgb fundo;
};

struct Configuracao {
    std::string identificador;
    std::string nome_produto;
    std::string versao;
    std::string nome_pacote;
    std::string descricao;
    std::string origem_servico;  // ORIGEM_SERVICO: scheme and host, no trailing slash
    // The bundled reference service's origin, granted beside the service's
    // own in development builds; empty in a build for another service.
    std::string origem_desenvolvimento;
    std::string suporte;
    std::vector<ConfiguracaoJanela> janelas;
    std::vector<std::string> icones;
    std::vector<std::string> esquemas_link;
    std::vector<std::string> enderecos_atualizacao;
    std::string chave_publica_atualizacao;

    const ConfiguracaoJanela* janela(std::string_view rotulo) const;
    // The web origins that are the application: the service's, and the
    // development origin where the build has one.
    std::vector<std::string> origens_aplicacao() const;
};

// Parses and validates the configuration document. The error text is a
// debug description meant for the fatal start-up message.
Result<Configuracao> ler_configuracao(std::string_view json);

}  // namespace quadrel
