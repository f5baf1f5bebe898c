/*
 * Reads the JSON line at the head of an upload request as either a call or one piece of an upload,
 * and refuses it whole if one known field has the wrong type or range. Both readers parse without
 * exceptions and share one helper for integers. Presence of "command" separates the two kinds, so
 * no line is accepted by both.
 */
#include "bridge/cabecalho_envio.h"

#include <nlohmann/json.hpp>

namespace quadrel {
namespace {

// The page numbers its uploads with integers a JavaScript number holds
// exactly; anything else is not the relay's.
constexpr std::uint64_t MAIOR_ENVIO = (std::uint64_t{1} << 53) - 1;

// The caller must already know that objeto is an object. Missing keys, negative numbers, fractions
// and values above maximo all give nullopt; maximo must fit T, so that the cast loses nothing.
template <typename T>
std::optional<T> inteiro(const nlohmann::json& objeto, const char* chave, std::uint64_t maximo) {
    const auto valor = objeto.find(chave);
    if (valor == objeto.end() || !valor->is_number_unsigned()) return std::nullopt;
    const auto numero = valor->get<std::uint64_t>();
    if (numero > maximo) return std::nullopt;
    return static_cast<T>(numero);
}

}  // namespace

std::optional<CabecalhoEnvio> ler_cabecalho_envio(std::string_view linha) {
    const auto valor = nlohmann::json::parse(linha, nullptr, false);
    if (!valor.is_object()) return std::nullopt;
    const auto comando = valor.find("command");
    if (comando == valor.end() || !comando->is_string()) return std::nullopt;
    CabecalhoEnvio cabecalho;
    cabecalho.comando = comando->get<std::string>();
    if (const auto bruta = valor.find("raw"); bruta != valor.end()) {
        if (!bruta->is_string()) return std::nullopt;
        cabecalho.chave_bruta = bruta->get<std::string>();
    }
    if (const auto decodificado = valor.find("decoded"); decodificado != valor.end()) {
        if (!decodificado->is_boolean()) return std::nullopt;
        cabecalho.base64_decodificado = decodificado->get<bool>();
        // "decoded": false is accepted without "raw", since it changes nothing.
        if (cabecalho.base64_decodificado && !cabecalho.chave_bruta) return std::nullopt;
    }
    // Either key alone is enough to enter here, and then both are required: "count" without
    // "upload" refuses the line instead of being ignored. A count of 0 is refused too, as no piece
    // could ever belong to it.
    if (valor.contains("upload") || valor.contains("count")) {
        const auto envio = inteiro<std::uint64_t>(valor, "upload", MAIOR_ENVIO);
        const auto quantidade = inteiro<std::uint32_t>(valor, "count", UINT32_MAX);
        if (!envio || !quantidade || *quantidade == 0 || !cabecalho.chave_bruta) return std::nullopt;
        cabecalho.pecas = PecasEnvio{*envio, *quantidade};
    }
    return cabecalho;
}

std::optional<PecaEnvio> ler_peca_envio(std::string_view linha) {
    const auto valor = nlohmann::json::parse(linha, nullptr, false);
    if (!valor.is_object() || valor.contains("command")) return std::nullopt;
    const auto envio = inteiro<std::uint64_t>(valor, "upload", MAIOR_ENVIO);
    const auto indice = inteiro<std::uint32_t>(valor, "index", UINT32_MAX);
    const auto quantidade = inteiro<std::uint32_t>(valor, "count", UINT32_MAX);
    const auto tamanho = inteiro<std::size_t>(valor, "size", SIZE_MAX);
    // With a count of 3 the valid indexes are 0 to 2. The comparison also refuses a count of 0,
    // since no index lies below it.
    if (!envio || !indice || !quantidade || !tamanho || *indice >= *quantidade) return std::nullopt;
    return PecaEnvio{*envio, *indice, *quantidade, *tamanho};
}

}  // namespace quadrel
