/*
 * Takes a page call from its name to its answer. despachar looks the name up and runs the call at
 * once or hands it to the shared pool; executar types the arguments and runs the body; responder
 * turns the body's Resposta into a resolve or a reject. Bad arguments end as a rejection whether
 * they fail while being parsed or inside the body.
 */
#include "bridge/despachante.h"

#include <map>

#include "bridge/argumentos_comando.h"
#include "bridge/comandos.h"
#include "util/pool_tarefas.h"

namespace quadrel {
namespace {

// Invalid UTF-8 is replaced by the replacement character; the default handler would throw instead.
std::string json_texto(const std::string& texto) {
    return nlohmann::json(texto).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Converts a body's outcome into the one answer the page gets.
void responder(const std::shared_ptr<platform::Reply>& reply, const Resposta& resposta) {
    std::visit(
        [&](const auto& valor) {
            using T = std::decay_t<decltype(valor)>;
            if constexpr (std::is_same_v<T, Nulo>) reply->resolve("null");
            else if constexpr (std::is_same_v<T, bool>) reply->resolve(valor ? "true" : "false");
            else if constexpr (std::is_same_v<T, std::optional<std::string>>) reply->resolve(valor ? json_texto(*valor) : "null");
            else if constexpr (std::is_same_v<T, Erro>) reply->reject(valor.mensagem);
            else if constexpr (std::is_same_v<T, SemResposta>) {}
            else if constexpr (std::is_same_v<T, Adiada>) {
                // The callback holds its own share of the reply, which keeps it alive until the
                // work ends, after the call itself is gone.
                valor.iniciar([reply](Status fim) {
                    if (fim) reply->resolve("null");
                    else reply->reject(fim.mensagem());
                });
            }
        },
        resposta);
}

void executar(const AppHandle& app, const Comando& comando, platform::PageCall& chamada) {
    // The raw argument is moved, not copied, as it may be large; chamada.raw must not be read
    // after this.
    auto args = ArgumentosComando::ler(chamada.command, chamada.args_json, std::move(chamada.raw));
    if (!args) {
        chamada.reply->reject(args.mensagem());
        return;
    }
    // Only argument errors are turned into answers here. Another exception from a body passes
    // through to whoever called executar.
    try {
        responder(chamada.reply, comando.corpo(app, args.valor()));
    } catch (const ArgumentoInvalido& e) {
        chamada.reply->reject(e.what());
    }
}

}  // namespace

bool despachar(const AppHandle& app, platform::PageCall& chamada) {
    const Comando* comando = encontrar_comando(chamada.command);
    if (!comando) return false;
    if (comando->onde == Execucao::LinhaPrincipal) {
        executar(app, *comando, chamada);
    } else {
        // The task takes the whole call with it, so the caller must not use chamada once true is
        // returned. The lambda is mutable because executar moves the raw argument out of its copy.
        PoolTarefas::compartilhado().enviar([app, comando, chamada = std::move(chamada)]() mutable {
            executar(app, *comando, chamada);
        });
    }
    return true;
}

}  // namespace quadrel
