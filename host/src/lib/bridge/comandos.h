// The host's eight page commands: name, where the body runs, and the body,
// which types its own arguments in the order they are examined.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "app/aplicacao.h"
#include "bridge/argumentos_comando.h"

namespace quadrel {

struct Nulo {};
// The body ended the process or handed the answer on: nothing to send.
struct SemResposta {};
// The answer comes later: iniciar starts the work with the function that
// answers the page once it ends, null on success, the error's text
// otherwise. The event loop does not wait for it.
struct Adiada {
    std::function<void(std::function<void(Status)> responder)> iniciar;
};
using Resposta = std::variant<Nulo, bool, std::optional<std::string>, Erro, SemResposta, Adiada>;

enum class Execucao { LinhaPrincipal, Tarefa };

struct Comando {
    std::string_view nome;
    Execucao onde;
    Resposta (*corpo)(const AppHandle& app, const ArgumentosComando& args);
};

// Byte-for-byte lookup: no case folding, no trimming, no prefixes.
const Comando* encontrar_comando(std::string_view nome);

}  // namespace quadrel
