// The probe's request and the update transfers against loopback servers, on
// the HTTP client of the system the tests were built for (libcurl on Linux,
// WinHTTP on Windows): one table, the same outcomes on both.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "service/classificacao_sondagem.h"
#include "service/requisicao_sondagem.h"
#include "support/update_server.h"
#include "update/transferencia_http.h"

namespace quadrel::testing {
namespace {

using namespace std::chrono_literals;

enum class Servidor { Responde, Status503, Redireciona, Pendura, PortaFechada, Grande };

// An address on a port nobody listens on: a server's, once it has stopped.
std::string endereco_fechado(const std::string& caminho) { return UpdateServer().url(caminho); }

// The server of a case, and the address the client is given.
struct Cenario {
    std::unique_ptr<UpdateServer> servidor = std::make_unique<UpdateServer>();
    std::string url;

    explicit Cenario(Servidor tipo) {
        url = servidor->url("/alvo");
        switch (tipo) {
            case Servidor::Responde: servidor->serve("/alvo", "pacote"); break;
            case Servidor::Status503: servidor->fail("/alvo", 503, "indisponível"); break;
            case Servidor::Redireciona:
                servidor->redirect("/alvo", servidor->url("/final"));
                servidor->serve("/final", "pacote");
                break;
            case Servidor::Pendura: servidor->hold("/alvo"); break;
            case Servidor::PortaFechada: url = endereco_fechado("/alvo"); break;
            case Servidor::Grande: servidor->serve_filler("/alvo", 2 * 1024 * 1024, true); break;
        }
    }
};

TEST(CaminhoHttp, TheProbesRequestEndsAsTheOutcomeTableSays) {
    const struct {
        Servidor servidor;
        DesfechoSondagem desfecho;
    } casos[] = {
        {Servidor::Responde, {true, "", ""}},
        {Servidor::Redireciona, {true, "", ""}},
        {Servidor::Status503, {false, "HTTP", "503"}},
        {Servidor::Pendura, {false, "TIMEOUT", ""}},
        {Servidor::PortaFechada, {false, "OFFLINE", ""}},
    };
    for (const auto& caso : casos) {
        Cenario cenario(caso.servidor);
        const auto inicio = std::chrono::steady_clock::now();
        const RespostaSondagem resposta = requisitar_sondagem(cenario.url, {4000ms, 4000ms, 5}, "Quadrel/teste");
        const auto duracao = std::chrono::steady_clock::now() - inicio;
        EXPECT_EQ(classificar_sondagem(resposta), caso.desfecho)
            << cenario.url << ": status " << resposta.status << ", \"" << resposta.descricao << "\"";
        // The whole-request limit holds: a hang is given up near it, not later.
        EXPECT_LT(duracao, 10s) << cenario.url;
    }
}

TEST(CaminhoHttp, UpdateTransfersGiveTheBodyOrTheReason) {
    const LimitesTransferencia limites{.conexao = 1500ms, .total = 1500ms, .tamanho_maximo = 1024 * 1024};
    const std::string falha = "Falha ao falar com o servidor de atualizações: ";
    const struct {
        Servidor servidor;
        const char* corpo;     // the body, or nullptr for a failure
        std::string mensagem;  // the failure's text, or its beginning
    } casos[] = {
        {Servidor::Responde, "pacote", ""},
        {Servidor::Redireciona, "pacote", ""},
        {Servidor::Status503, nullptr, "O servidor de atualizações respondeu com o status 503."},
        {Servidor::Grande, nullptr, "A resposta do servidor de atualizações é grande demais."},
        {Servidor::Pendura, nullptr, falha},
        {Servidor::PortaFechada, nullptr, falha},
    };
    for (const auto& caso : casos) {
        Cenario cenario(caso.servidor);
        std::uint64_t recebidos = 0;
        auto resultado = baixar(
            cenario.url, limites, [&](std::uint64_t n, std::optional<std::uint64_t>) { recebidos += n; },
            "Quadrel/teste");
        if (caso.corpo) {
            ASSERT_TRUE(resultado) << cenario.url << ": " << resultado.mensagem();
            EXPECT_EQ(std::string(resultado.valor().begin(), resultado.valor().end()), caso.corpo);
            EXPECT_EQ(recebidos, resultado.valor().size()) << "every piece reported";
            continue;
        }
        ASSERT_FALSE(resultado) << cenario.url;
        EXPECT_TRUE(resultado.mensagem().starts_with(caso.mensagem)) << resultado.mensagem();
        // The system's own text of why, not an empty one.
        if (caso.mensagem == falha) {
            EXPECT_GT(resultado.mensagem().size(), falha.size()) << resultado.mensagem();
        }
    }
}

}  // namespace
}  // namespace quadrel::testing
