// The first line of a call that comes by the bridge's upload path: which
// command, and whether one text argument follows the JSON text raw.
//
// The body is that line, then the arguments' JSON text. With "raw" (the
// name of one key) the JSON text is one line without that key, and every
// byte after it is that key's text as UTF-8, or, with "decoded": true, the
// bytes its Base64 text stands for. A large text thus crosses without being
// escaped, parsed or copied again.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quadrel {

struct CabecalhoEnvio {
    std::string comando;
    std::optional<std::string> chave_bruta;
    bool base64_decodificado = false;
};

// nullopt for anything but a JSON object with a string "command", an
// optional string "raw" and an optional boolean "decoded" that may be true
// only with "raw". Other keys are ignored.
std::optional<CabecalhoEnvio> ler_cabecalho_envio(std::string_view linha);

}  // namespace quadrel
