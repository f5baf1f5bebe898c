#include "bridge/comandos.h"

#include <array>

#include "service/sondagem.h"
#include "signals/sinais.h"

namespace quadrel {
namespace {

Resposta de_status(const Status& status) {
    if (status) return Nulo{};
    return Erro{status.mensagem()};
}

Erro ainda_indisponivel(std::string_view nome) {
    return Erro{"O comando \"" + std::string(nome) + "\" ainda não está disponível nesta versão do Quadrel."};
}

Resposta conectar(const AppHandle& app, const ArgumentosComando&) {
    iniciar_sondagem(app);
    return Nulo{};
}

Resposta cmd_notificar(const AppHandle& app, const ArgumentosComando& args) {
    std::string titulo = args.texto("titulo");
    std::string corpo = args.texto("corpo");
    return de_status(notificar(*app, titulo, corpo));
}

Resposta cmd_chamar_atencao(const AppHandle& app, const ArgumentosComando&) {
    chamar_atencao(*app);
    return Nulo{};
}

Resposta cmd_definir_selo(const AppHandle& app, const ArgumentosComando& args) {
    auto rgba = args.bytes("rgba");
    auto largura = args.inteiro_u32("largura");
    auto altura = args.inteiro_u32("altura");
    return de_status(definir_selo(*app, rgba, largura, altura));
}

Resposta instalar_atualizacao(const AppHandle& app, const ArgumentosComando&) {
    auto tomada = app->pronta().tomar();
    if (!tomada) return Erro{"Nenhuma atualização baixada."};
    return ainda_indisponivel("instalar_atualizacao");
}

Resposta backup_pick_folder(const AppHandle&, const ArgumentosComando&) {
    return ainda_indisponivel("backup_pick_folder");
}

Resposta backup_write(const AppHandle&, const ArgumentosComando& args) {
    args.texto("root");
    args.texto("rel");
    args.texto("data");
    args.booleano("binary");
    return ainda_indisponivel("backup_write");
}

Resposta backup_open_folder(const AppHandle&, const ArgumentosComando& args) {
    args.texto("root");
    return ainda_indisponivel("backup_open_folder");
}

constexpr std::array<Comando, 8> COMANDOS = {{
    {"conectar", Execucao::LinhaPrincipal, conectar},
    {"notificar", Execucao::LinhaPrincipal, cmd_notificar},
    {"chamar_atencao", Execucao::LinhaPrincipal, cmd_chamar_atencao},
    {"definir_selo", Execucao::LinhaPrincipal, cmd_definir_selo},
    {"instalar_atualizacao", Execucao::LinhaPrincipal, instalar_atualizacao},
    {"backup_pick_folder", Execucao::Tarefa, backup_pick_folder},
    {"backup_write", Execucao::Tarefa, backup_write},
    {"backup_open_folder", Execucao::Tarefa, backup_open_folder},
}};

}  // namespace

const Comando* encontrar_comando(std::string_view nome) {
    for (const Comando& c : COMANDOS)
        if (c.nome == nome) return &c;
    return nullptr;
}

}  // namespace quadrel
