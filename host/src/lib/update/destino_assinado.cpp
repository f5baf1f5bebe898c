/*
 * Ties a package to the version and file name written in its trusted comment.
 * conferir_destino_assinado rebuilds the comment expected from the descriptor, compares the whole
 * text, then requires a version newer than the running one. It takes the comment as given, so the
 * signature must be verified before.
 */
#include "update/destino_assinado.h"

#include "util/url.h"

namespace quadrel {
namespace {

const Erro OUTRO_DESTINO{"A atualização foi assinada para outra versão ou outro arquivo."};
const Erro NAO_E_MAIS_NOVA{"A atualização não é mais nova que a versão em uso."};

}  // namespace

// For 1.4.0 and app.zip this gives "version:1.4.0 file:app.zip". The comparison is exact, so
// changing even a space here rejects packages signed with the present form.
std::string comentario_do_lancamento(std::string_view versao, std::string_view arquivo) {
    std::string comentario = "version:";
    comentario += versao;
    comentario += " file:";
    comentario += arquivo;
    return comentario;
}

std::optional<std::string> nome_do_pacote(std::string_view url) {
    auto analisada = analisar_url(url);
    if (!analisada) return std::nullopt;
    const std::string& caminho = analisada->caminho;
    const std::size_t barra = caminho.rfind('/');
    const std::string_view ultimo =
        barra == std::string::npos ? std::string_view(caminho) : std::string_view(caminho).substr(barra + 1);
    // A path ending in a slash names no file.
    if (ultimo.empty()) return std::nullopt;
    // As the release tool's quote() is undone; a "%" it would never write
    // leaves the name as it is, which then names no signed file.
    return sem_escapes_percentuais(ultimo).value_or(std::string(ultimo));
}

Status conferir_destino_assinado(std::string_view comentario_confiavel, const DescritorAtualizacao& descritor,
                                 const VersaoSemantica& versao_atual) {
    const auto arquivo = nome_do_pacote(descritor.url);
    if (!arquivo || comentario_confiavel != comentario_do_lancamento(descritor.versao, *arquivo)) return OUTRO_DESTINO;
    const auto anunciada = ler_versao_semantica(descritor.versao);
    if (!anunciada || comparar_versoes(*anunciada, versao_atual) <= 0) return NAO_E_MAIS_NOVA;
    return {};
}

}  // namespace quadrel
