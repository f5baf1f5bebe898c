#include "update/instalar_pronta.h"

#include "update/instalacao.h"
#include "util/copia_do_pacote.h"

namespace quadrel {

Status instalar_atualizacao_pronta(Aplicacao& app, const OpcoesAtualizador& opcoes) {
    auto tomada = app.pronta().tomar();
    if (!tomada) return Erro{std::string(NENHUMA_ATUALIZACAO_BAIXADA)};
    // Nothing fills Pronta for the package's copy; should anything ever do,
    // the package manager's file is still not ours to replace.
    if (auto caminho = executavel_instalado(opcoes); caminho && copia_do_gestor_de_pacotes(caminho.valor()))
        return Erro{std::string(COPIA_DO_PACOTE)};
    auto atualizador = Atualizador::criar(app.configuracao(), opcoes);
    if (!atualizador) return Erro{atualizador.mensagem()};
    return atualizador.valor().instalar(app.plataforma(), tomada->descritor, tomada->pacote);
}

}  // namespace quadrel
