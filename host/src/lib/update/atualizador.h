// The update client: check the manifest, download and verify the package,
// install it. One is made from the compiled-in configuration for every check
// or installation; it holds no connection.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/configuracao.h"
#include "platform/platform.h"
#include "platform/result.h"
#include "update/chave_minisign.h"
#include "update/descritor_atualizacao.h"
#include "update/limites_atualizacao.h"
#include "update/versao_semantica.h"

namespace quadrel {

struct OpcoesAtualizador {
    LimitesTransferencia manifesto = LIMITES_MANIFESTO;
    // The background download, and the start-up one, which the user waits for.
    LimitesTransferencia pacote = LIMITES_PACOTE;
    LimitesTransferencia pacote_na_partida = LIMITES_PACOTE_NA_PARTIDA;
    // The program an installation updates; empty: the running executable.
    std::string caminho_executavel;
    // Where a Windows installation writes the installer; empty: the user's
    // temporary folder.
    std::string pasta_instalador;
};

class Atualizador {
public:
    // Fails when the configuration names no endpoint, its version is not a
    // semantic version, or its public key cannot be read.
    static Result<Atualizador> criar(const Configuracao& configuracao, OpcoesAtualizador opcoes = {});

    // The endpoints in order, until one answers with a readable manifest: its
    // offer when newer than the running version, nullopt otherwise.
    Result<std::optional<DescritorAtualizacao>> verificar() const;

    // The whole package, once its signature verified and its trusted comment
    // named the descriptor's version and file (conferir_destino_assinado).
    Result<std::vector<std::uint8_t>> baixar(const DescritorAtualizacao& descritor,
                                             const AoReceberPedaco& ao_receber = {}) const;

    // Verifies again, the signature and what it was made for, then installs and hands over to the new version
    // (aplicar_pacote). On the real platform a success does not return.
    Status instalar(platform::Platform& plataforma, const DescritorAtualizacao& descritor,
                    std::span<const std::uint8_t> pacote) const;

    Status baixar_e_instalar(platform::Platform& plataforma, const DescritorAtualizacao& descritor,
                             const AoReceberPedaco& ao_receber) const;

private:
    Atualizador(std::vector<std::string> enderecos, VersaoSemantica versao_atual, ChaveMinisign chave,
                OpcoesAtualizador opcoes, std::string agente_usuario);

    Status verificar_assinatura(const DescritorAtualizacao& descritor, std::span<const std::uint8_t> pacote) const;

    std::vector<std::string> enderecos_;
    VersaoSemantica versao_atual_;
    ChaveMinisign chave_;
    OpcoesAtualizador opcoes_;
    std::string agente_usuario_;
};

}  // namespace quadrel
