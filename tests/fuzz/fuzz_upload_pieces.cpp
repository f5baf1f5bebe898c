// libFuzzer target for the pieces of large calls: the lines that announce a
// piece or a call, and putting pieces back together. Each input line is a
// request; a piece's bytes are its own line. Whatever comes, the unfinished
// uploads stay within their limit, and a call only ever gets the pieces of
// its upload, from its origin, each once, in index order.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "bridge/cabecalho_envio.h"
#include "bridge/montagem_envio.h"
#include "fuzz_support.h"

namespace {

using quadrel::MontagemEnvios;
using quadrel::fuzz::exigir;

constexpr std::size_t LIMITE = 4096;

struct Esperado {
    std::string origem;
    std::uint32_t quantidade = 0;
    std::map<std::uint32_t, std::string> pecas;
};

// Hands the bytes over unevenly, as a stream does.
MontagemEnvios::Leitor leitor(std::string_view bytes) {
    return [bytes](char* destino, std::size_t espaco) mutable -> long long {
        const std::size_t n = bytes.copy(destino, std::min<std::size_t>(espaco, 1 + bytes.size() % 7));
        bytes.remove_prefix(n);
        return static_cast<long long>(n);
    };
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    std::string_view entrada(reinterpret_cast<const char*>(dados), tamanho);
    MontagemEnvios envios({.bytes = LIMITE, .ocioso = std::chrono::seconds(30)});
    std::map<std::uint64_t, Esperado> esperados;
    const auto agora = MontagemEnvios::Relogio::now();

    while (!entrada.empty()) {
        const std::size_t fim = std::min(entrada.find('\n'), entrada.size());
        const std::string_view linha = entrada.substr(0, fim);
        entrada.remove_prefix(std::min(fim + 1, entrada.size()));
        // Two pages take turns, by the line's length.
        const std::string origem = linha.size() % 3 == 0 ? "http://localhost:3002" : "http://localhost:3001";

        if (const auto peca = quadrel::ler_peca_envio(linha)) {
            exigir(peca->indice < peca->quantidade, "a piece past its count was read");
            if (envios.receber(origem, *peca, leitor(linha), agora)) {
                Esperado& e = esperados[peca->envio];
                if (e.pecas.empty()) {
                    e.origem = origem;
                    e.quantidade = peca->quantidade;
                }
                exigir(e.origem == origem && e.quantidade == peca->quantidade, "a piece joined another's upload");
                exigir(e.pecas.emplace(peca->indice, std::string(linha)).second, "a piece was taken twice");
            } else {
                esperados.erase(peca->envio);
            }
        } else if (const auto chamada = quadrel::ler_cabecalho_envio(linha); chamada && chamada->pecas) {
            exigir(chamada->chave_bruta.has_value(), "pieces without a raw key");
            const auto inteiro = envios.tomar(origem, *chamada->pecas);
            const auto e = esperados.find(chamada->pecas->envio);
            if (inteiro) {
                exigir(e != esperados.end() && e->second.origem == origem &&
                           e->second.quantidade == chamada->pecas->quantidade &&
                           e->second.pecas.size() == e->second.quantidade,
                       "a call took an upload that was not whole, or not its own");
                std::string juntas;
                for (const auto& [indice, bytes] : e->second.pecas) juntas += bytes;
                exigir(*inteiro == juntas, "the pieces came back in another order or altered");
            }
            if (e != esperados.end()) esperados.erase(e);
        }
        exigir(envios.bytes_pendentes() <= LIMITE, "unfinished uploads passed their limit");
    }
    return 0;
}
