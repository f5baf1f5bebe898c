#include "bridge/cabecalho_envio.h"

#include <nlohmann/json.hpp>

namespace quadrel {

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
        if (cabecalho.base64_decodificado && !cabecalho.chave_bruta) return std::nullopt;
    }
    return cabecalho;
}

}  // namespace quadrel
