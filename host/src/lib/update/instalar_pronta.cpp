#include "update/instalar_pronta.h"

namespace quadrel {

Status instalar_atualizacao_pronta(Aplicacao& app, const OpcoesAtualizador& opcoes) {
    auto tomada = app.pronta().tomar();
    if (!tomada) return Erro{std::string(NENHUMA_ATUALIZACAO_BAIXADA)};
    auto atualizador = Atualizador::criar(app.configuracao(), opcoes);
    if (!atualizador) return Erro{atualizador.mensagem()};
    return atualizador.valor().instalar(app.plataforma(), tomada->descritor, tomada->pacote);
}

}  // namespace quadrel
