// The first line of a request that comes by the bridge's upload path: a
// call, or one piece of a call's large argument.
//
// A call's body is that line, then the arguments' JSON text. With "raw" (the
// name of one key) the JSON text is one line without that key, and every
// byte after it is that key's text as UTF-8, or, with "decoded": true, the
// bytes its Base64 text stands for. A large text thus crosses without being
// escaped, parsed or copied again. With "upload" as well, those bytes came
// before the call as "count" pieces of that upload, and the JSON text is the
// whole rest of the body.
//
// A piece's body is its line, {"upload": id, "index": i, "count": n,
// "size": bytes expected in all}, then the piece's bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quadrel {

struct PecasEnvio {
    std::uint64_t envio = 0;
    std::uint32_t quantidade = 0;
};

struct CabecalhoEnvio {
    std::string comando;
    std::optional<std::string> chave_bruta;
    bool base64_decodificado = false;
    // Where the raw argument's bytes are when they came as pieces.
    std::optional<PecasEnvio> pecas;
};

// nullopt for anything but a JSON object with a string "command", an
// optional string "raw", an optional boolean "decoded" that may be true only
// with "raw", and, only with "raw", an optional "upload" with its "count".
// Other keys are ignored.
std::optional<CabecalhoEnvio> ler_cabecalho_envio(std::string_view linha);

struct PecaEnvio {
    std::uint64_t envio = 0;
    std::uint32_t indice = 0;
    std::uint32_t quantidade = 0;
    // What the page expects all pieces to hold: room is made for it once.
    std::size_t tamanho_previsto = 0;
};

// nullopt unless the line is a piece's: an object without "command" whose
// "upload" is an integer below 2^53, "index" below "count", and "size" a
// non-negative integer.
std::optional<PecaEnvio> ler_peca_envio(std::string_view linha);

}  // namespace quadrel
