/*
 * Takes an update from the configured endpoints to an installed package. criar reads the
 * configuration once; verificar turns a manifest into a descriptor, baixar fetches and checks that
 * descriptor's package, and instalar checks the bytes again before aplicar_pacote. These steps are
 * const and leave nothing behind in the object, so the caller carries the descriptor and the
 * package from one to the next.
 */
#include "update/atualizador.h"

#include "update/assinatura_minisign.h"
#include "update/destino_assinado.h"
#include "update/instalacao.h"
#include "update/manifesto.h"
#include "util/agente_usuario.h"

namespace quadrel {

Atualizador::Atualizador(std::vector<std::string> enderecos, VersaoSemantica versao_atual, ChaveMinisign chave,
                         OpcoesAtualizador opcoes, std::string agente_usuario)
    : enderecos_(std::move(enderecos)),
      versao_atual_(std::move(versao_atual)),
      chave_(chave),
      opcoes_(std::move(opcoes)),
      agente_usuario_(std::move(agente_usuario)) {}

// The version and key are parsed here, before any request, so the private constructor receives
// only values that were readable.
Result<Atualizador> Atualizador::criar(const Configuracao& configuracao, OpcoesAtualizador opcoes) {
    if (configuracao.enderecos_atualizacao.empty()) return Erro{"Nenhum endereço de atualização configurado."};
    auto versao = ler_versao_semantica(configuracao.versao);
    if (!versao) return Erro{"A versão do programa não é uma versão semântica."};
    auto chave = ler_chave_minisign(configuracao.chave_publica_atualizacao);
    if (!chave) return Erro{chave.mensagem()};
    return Atualizador(configuracao.enderecos_atualizacao, std::move(*versao), chave.valor(), std::move(opcoes),
                       agente_usuario(configuracao.nome_produto, configuracao.versao));
}

Result<std::optional<DescritorAtualizacao>> Atualizador::verificar() const {
    Erro ultimo_erro{"Nenhum endereço de atualização configurado."};
    for (const std::string& endereco : enderecos_) {
        // Qualified because the member baixar hides the free function of that name.
        auto corpo = quadrel::baixar(endereco, opcoes_.manifesto, {}, agente_usuario_);
        if (!corpo) {
            ultimo_erro = Erro{corpo.mensagem()};
            continue;
        }
        const auto& bytes = corpo.valor();
        auto descritor = ler_manifesto(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                                       alvo_desta_compilacao());
        if (!descritor) {
            ultimo_erro = Erro{descritor.mensagem()};
            continue;
        }
        // Read once already by ler_manifesto, so it parses.
        const VersaoSemantica oferecida = *ler_versao_semantica(descritor.valor().versao);
        // An equal version counts as no offer too. The empty optional is a success, distinct from
        // the error returned after the loop.
        if (comparar_versoes(oferecida, versao_atual_) <= 0) return std::optional<DescritorAtualizacao>{};
        return std::optional<DescritorAtualizacao>{std::move(descritor).valor()};
    }
    return ultimo_erro;
}

// The whole-buffer counterpart of the checks in baixar. The signature goes first, because the
// comment can be relied on only after the global signature has covered it.
Status Atualizador::verificar_assinatura(const DescritorAtualizacao& descritor,
                                         std::span<const std::uint8_t> pacote) const {
    auto assinatura = ler_assinatura_minisign(descritor.assinatura);
    if (!assinatura) return Erro{assinatura.mensagem()};
    QUADREL_TRY(quadrel::verificar_assinatura(chave_, assinatura.valor(), pacote));
    return conferir_destino_assinado(assinatura.valor().comentario_confiavel, descritor, versao_atual_);
}

Result<std::vector<std::uint8_t>> Atualizador::baixar(const DescritorAtualizacao& descritor,
                                                      const AoReceberPedaco& ao_receber) const {
    auto assinatura = ler_assinatura_minisign(descritor.assinatura);
    // The digest is made as the pieces arrive, so little is left to do once
    // the last one is in. An unreadable signature fails like any other check:
    // once the download, and the progress the page was shown, has ended.
    std::optional<VerificacaoMinisign> verificacao;
    // The verifier gets its own copy; assinatura is read again after the transfer, for its error
    // text or its trusted comment.
    if (assinatura) verificacao.emplace(chave_, assinatura.valor());
    auto pacote = quadrel::baixar(descritor.url, opcoes_.pacote, ao_receber, agente_usuario_,
                                  [&verificacao](std::span<const std::uint8_t> pedaco) {
                                      if (verificacao) verificacao->acrescentar(pedaco);
                                  });
    // A failed transfer is reported ahead of an unreadable signature.
    if (!pacote) return pacote;
    if (!assinatura) return Erro{assinatura.mensagem()};
    // verificacao holds a value here: it is filled exactly when assinatura was readable, and the
    // line above returned otherwise.
    QUADREL_TRY(verificacao->concluir(pacote.valor()));
    // Only now is the comment known to be the key's.
    QUADREL_TRY(conferir_destino_assinado(assinatura.valor().comentario_confiavel, descritor, versao_atual_));
    return pacote;
}

Status Atualizador::instalar(platform::Platform& plataforma, const DescritorAtualizacao& descritor,
                             std::span<const std::uint8_t> pacote) const {
    // The bytes may have sat in memory for hours since the download.
    QUADREL_TRY(verificar_assinatura(descritor, pacote));
    return aplicar_pacote(plataforma, descritor, pacote, opcoes_);
}

// The package is checked twice on this path, once by baixar and again by instalar, and a failure
// in either stops before aplicar_pacote.
Status Atualizador::baixar_e_instalar(platform::Platform& plataforma, const DescritorAtualizacao& descritor,
                                      const AoReceberPedaco& ao_receber) const {
    auto pacote = baixar(descritor, ao_receber);
    if (!pacote) return Erro{pacote.mensagem()};
    return instalar(plataforma, descritor, pacote.valor());
}

}  // namespace quadrel
