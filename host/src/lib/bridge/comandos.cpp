/*
 * Holds the table of page commands and the bodies behind it. A body reads its arguments from
 * ArgumentosComando, which throws on the first bad one, then calls the part of the host that does
 * the work and turns the outcome into a Resposta. The caller finds an entry by name, runs its body
 * on the thread the entry names and sends the answer; bodies never touch the reply themselves.
 */
#include "bridge/comandos.h"

#include <array>

#include "backup/backup_commands.h"
#include "service/sondagem.h"
#include "signals/sinais.h"
#include "update/instalar_pronta.h"

namespace quadrel {
namespace {

Resposta de_status(const Status& status) {
    if (status) return Nulo{};
    return Erro{status.mensagem()};
}

// The null answer says only that iniciar_sondagem was called; it carries no result of the probe.
Resposta conectar(const AppHandle& app, const ArgumentosComando&) {
    iniciar_sondagem(app);
    return Nulo{};
}

Resposta cmd_notificar(const AppHandle& app, const ArgumentosComando& args) {
    // Typed here, so a wrong argument is refused before anything is sent.
    std::string titulo = args.texto("titulo");
    std::string corpo = args.texto("corpo");
    // The closure owns both strings and a handle to the application, so it depends neither on args
    // nor on this body's frame once the work starts.
    return Adiada{[app, titulo = std::move(titulo), corpo = std::move(corpo)](std::function<void(Status)> responder) {
        notificar(*app, titulo, corpo, std::move(responder));
    }};
}

Resposta cmd_chamar_atencao(const AppHandle& app, const ArgumentosComando&) {
    chamar_atencao(*app);
    return Nulo{};
}

Resposta cmd_definir_selo(const AppHandle& app, const ArgumentosComando& args) {
    // The order of these reads decides which key the page is told about when several are wrong:
    // rgba, then largura, then altura.
    auto rgba = args.bytes("rgba");
    auto largura = args.inteiro_u32("largura");
    auto altura = args.inteiro_u32("altura");
    return de_status(definir_selo(*app, rgba, largura, altura));
}

Resposta instalar_atualizacao(const AppHandle& app, const ArgumentosComando&) {
    // A success restarts the program; the page's call never settles.
    QUADREL_TRY(instalar_atualizacao_pronta(*app));
    return SemResposta{};
}

Resposta cmd_backup_pick_folder(const AppHandle& app, const ArgumentosComando&) {
    return backup_pick_folder(app->plataforma(), app->pastas_backup());
}

Resposta cmd_backup_write(const AppHandle& app, const ArgumentosComando& args) {
    // These references point into args, which outlives the body, so no copy is needed.
    const std::string& root = args.texto("root");
    const std::string& rel = args.texto("rel");
    // The bridge may have decoded a large binary file's Base64 on the way;
    // the text is typed the same either way.
    const auto decodificado = args.base64_decodificado("data");
    bool binary = args.booleano("binary");
    const auto& escolhidas = app->pastas_backup();
    // The decoded bytes are used only when the page also says the file is binary. If binary is
    // false and the data came decoded, texto rebuilds the Base64 text and that text is passed on,
    // just as if it had come inside the JSON.
    auto escrito = binary && decodificado ? backup_write_decoded(escolhidas, root, rel, *decodificado)
                                          : backup_write(escolhidas, root, rel, args.texto("data"), binary);
    if (!escrito) return Erro{escrito.mensagem()};
    return escrito.valor();
}

Resposta cmd_backup_open_folder(const AppHandle& app, const ArgumentosComando& args) {
    const std::string& root = args.texto("root");
    return de_status(backup_open_folder(app->plataforma(), app->pastas_backup(), root));
}

// The size is written out: a ninth entry needs it raised, and an entry removed without lowering it
// would leave one with an empty name and a null body. Entries marked Tarefa run on the task pool,
// so their bodies must not count on being on the main thread.
constexpr std::array<Comando, 8> COMANDOS = {{
    {"conectar", Execucao::LinhaPrincipal, conectar},
    {"notificar", Execucao::LinhaPrincipal, cmd_notificar},
    {"chamar_atencao", Execucao::LinhaPrincipal, cmd_chamar_atencao},
    {"definir_selo", Execucao::LinhaPrincipal, cmd_definir_selo},
    {"instalar_atualizacao", Execucao::LinhaPrincipal, instalar_atualizacao},
    {"backup_pick_folder", Execucao::Tarefa, cmd_backup_pick_folder},
    {"backup_write", Execucao::Tarefa, cmd_backup_write},
    {"backup_open_folder", Execucao::Tarefa, cmd_backup_open_folder},
}};

}  // namespace

// The pointer refers to the static table and stays valid for the whole run, so it can be carried
// into a pool task.
const Comando* encontrar_comando(std::string_view nome) {
    for (const Comando& c : COMANDOS)
        if (c.nome == nome) return &c;
    return nullptr;
}

}  // namespace quadrel
