// Typing of a command's JSON arguments, exactly as pages must send them. The
// first missing or mistyped key stops the call before its body runs.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/result.h"

namespace quadrel {

class ArgumentoInvalido : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ArgumentosComando {
public:
    // Parses the arguments text. Commands without arguments accept anything
    // that parses; the others need a JSON object.
    static Result<ArgumentosComando> ler(std::string_view comando, std::string_view json);

    // Each throws ArgumentoInvalido, naming the command and the key.
    std::string texto(const char* chave) const;
    std::uint32_t inteiro_u32(const char* chave) const;
    bool booleano(const char* chave) const;
    std::vector<std::uint8_t> bytes(const char* chave) const;

private:
    const nlohmann::json& exigir(const char* chave, const char* tipo) const;
    [[noreturn]] void recusar(const char* chave, const char* tipo) const;

    std::string comando_;
    nlohmann::json valor_;
};

// Deepest nesting of arrays and objects in a JSON text, without parsing it.
std::size_t profundidade_json(std::string_view json);

}  // namespace quadrel
