// The probe on Linux alone: how libcurl's ends read in the outcome table, and
// a certificate refused by a real TLS server.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "service/classificacao_sondagem.h"
#include "service/sondagem.h"
#include "support/app_fixture.h"
#include "support/probe_contract.h"
#include "support/self_signed_tls_server.h"
#include "system/posix/service/resposta_curl.h"

namespace quadrel::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Log = std::vector<std::string>;

// ---------------------------------------------------------------------------
// Classification of the request's end, as the outcome table reads.

TEST(SondagemClassificacao, FollowsTheOutcomeTable) {
    struct Resposta {
        CURLcode codigo;
        long status;
        std::string descricao;
    };
    struct Case {
        Resposta resposta;
        DesfechoSondagem desfecho;
    };
    const DesfechoSondagem success{true, "", ""};
    const DesfechoSondagem offline{false, "OFFLINE", ""};
    const DesfechoSondagem timeout{false, "TIMEOUT", ""};
    const Case cases[] = {
        {{CURLE_OK, 200, ""}, success},
        {{CURLE_OK, 204, ""}, {false, "HTTP", "204"}},
        {{CURLE_OK, 101, ""}, {false, "HTTP", "101"}},
        {{CURLE_OK, 301, ""}, {false, "HTTP", "301"}},
        {{CURLE_OK, 404, ""}, {false, "HTTP", "404"}},
        {{CURLE_OK, 503, ""}, {false, "HTTP", "503"}},
        {{CURLE_OK, 0, ""}, offline},  // finished without any status line
        {{CURLE_OPERATION_TIMEDOUT, 0, "Operation timed out after 10001 milliseconds with 0 bytes received"},
         timeout},
        // The connect limit's own wording has no "timed out" in it.
        {{CURLE_OPERATION_TIMEDOUT, 0, "Failed to connect to 127.0.0.1 port 9 after 300 ms: Timeout was reached"},
         timeout},
        {{CURLE_OPERATION_TIMEDOUT, 0, ""}, timeout},
        {{CURLE_COULDNT_CONNECT, 0, "Failed to connect to 127.0.0.1 port 9 after 0 ms: Connection TIMED OUT"},
         timeout},
        {{CURLE_COULDNT_CONNECT, 0, "Failed to connect to 127.0.0.1 port 9 after 0 ms: Connection refused"},
         offline},
        {{CURLE_COULDNT_RESOLVE_HOST, 0, "Could not resolve host: quadrel.invalid"}, offline},
        {{CURLE_TOO_MANY_REDIRECTS, 0, "Maximum (5) redirects followed"}, offline},
        {{CURLE_PEER_FAILED_VERIFICATION, 0, "SSL certificate problem: self-signed certificate"}, offline},
        {{CURLE_RECV_ERROR, 0, "Recv failure: Connection reset by peer"}, offline},
        {{CURLE_GOT_NOTHING, 0, "Empty reply from server"}, offline},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(classificar_sondagem(resposta_de_curl(c.resposta.codigo, c.resposta.status, c.resposta.descricao)),
                  c.desfecho)
            << "code " << c.resposta.codigo << ", status " << c.resposta.status << ", \"" << c.resposta.descricao
            << "\"";
    }
}

TEST(SondagemPedido, RefusesACertificateThatNoAuthoritySigned) {
    SelfSignedTlsServer server;  // answers 200 to whoever accepts its certificate
    AppFixture f(with_origin(server.origin()));
    sondar_servico(f.app);

    EXPECT_EQ(f.log(), Log{error_hook("OFFLINE", "")});
    // The handshake was reached and refused for the certificate, not for
    // anything on the way there.
    const auto deadline = Clock::now() + 10s;
    while (server.error_output().find("unknown ca") == std::string::npos && Clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    EXPECT_NE(server.error_output().find("unknown ca"), std::string::npos) << server.error_output();
}

}  // namespace
}  // namespace quadrel::testing
