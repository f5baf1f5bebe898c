// Typing of a command's JSON arguments, exactly as pages must send them. The
// first missing or mistyped key stops the call before its body runs.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/platform.h"
#include "platform/result.h"

namespace quadrel {

class ArgumentoInvalido : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ArgumentosComando {
public:
    // Parses the arguments text. Commands without arguments accept anything
    // that parses; the others need a JSON object. A raw argument is one more
    // key of that object, a text: the JSON text must be an object without
    // that key, and its bytes, unless they are decoded Base64, must be
    // UTF-8 as the JSON text's strings must.
    static Result<ArgumentosComando> ler(std::string_view comando, std::string_view json,
                                         std::optional<platform::RawArgument> bruto = std::nullopt);

    // Each throws ArgumentoInvalido, naming the command and the key.
    const std::string& texto(const char* chave) const;
    std::uint32_t inteiro_u32(const char* chave) const;
    bool booleano(const char* chave) const;
    std::vector<std::uint8_t> bytes(const char* chave) const;
    // Types the key as texto does; the bytes the text stands for when it
    // arrived already decoded from Base64, nullopt when it is there as text.
    std::optional<std::string_view> base64_decodificado(const char* chave) const;

private:
    const nlohmann::json& exigir(const char* chave, const char* tipo) const;
    [[noreturn]] void recusar(const char* chave, const char* tipo) const;

    bool e_bruto(const char* chave) const { return bruto_ && bruto_->key == chave; }

    std::string comando_;
    nlohmann::json valor_;
    std::optional<platform::RawArgument> bruto_;
    // The Base64 text of a raw argument that came decoded, made only when
    // a body asks for the text itself.
    mutable std::optional<std::string> bruto_como_texto_;
};

// Deepest nesting of arrays and objects in a JSON text, without parsing it.
std::size_t profundidade_json(std::string_view json);

}  // namespace quadrel
