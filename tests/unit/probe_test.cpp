// The reachability probe against real loopback servers: what each kind of
// answer leads to, the request itself, the pending invite, a missing main
// window, and runs side by side.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <thread>

#include "service/classificacao_sondagem.h"
#include "service/resposta_curl.h"
#include "service/sondagem.h"
#include "support/app_fixture.h"
#include "support/scripted_tcp_server.h"
#include "support/self_signed_tls_server.h"

namespace quadrel::testing {
namespace {

using namespace std::chrono_literals;
using Log = std::vector<std::string>;
using Script = ScriptedTcpServer::Script;

// The contract with the boot page, spelt out rather than built by the code
// under test.
std::string error_hook(std::string_view tipo, std::string_view detalhe) {
    // For HTTP and 503 this gives: main: evaluate_script window.mostrarErro &&
    // window.mostrarErro('HTTP', '503'). The tests compare whole log entries, so the spaces and
    // quotes are part of the expectation.
    return "main: evaluate_script window.mostrarErro && window.mostrarErro('" + std::string(tipo) + "', '" +
           std::string(detalhe) + "')";
}
std::string navigation(std::string_view url) { return "main: navigate " + std::string(url); }

std::function<void(Configuracao&)> with_origin(std::string origin) {
    // The origin is captured by value because the returned function outlives this call's
    // parameter.
    return [origin](Configuracao& config) { config.origem_servico = origin; };
}

OpcoesSondagem with_limit(std::chrono::milliseconds limit) {
    OpcoesSondagem options;
    // Changes the overall limit alone; the connect limit keeps its default.
    options.limite = limit;
    return options;
}

// Answers the first request of each connection with these bytes, then closes.
Script answer(std::string bytes) {
    return [bytes](ScriptedConnection& c) {
        if (!c.read_head().empty()) c.send(bytes);
    };
}

// The health address redirects through /hop/1 … /hop/<hops>, which answers last.
Script redirects_then(int hops, std::string last) {
    return [hops, last](ScriptedConnection& c) {
        // With hops 3, the health address counts as hop 0 and redirects to /hop/1, that to /hop/2,
        // that to /hop/3, which sends the last answer: three redirects in all. An empty target
        // means no request came, and stoi is never reached.
        const std::string target = request_target(c.read_head());
        if (target.empty()) return;
        const int hop = target.starts_with("/hop/") ? std::stoi(target.substr(5)) : 0;
        c.send(hop >= hops ? last : http_response(302, "Location: /hop/" + std::to_string(hop + 1) + "\r\n"));
    };
}

// Blocks scripts until the test lets them go on; gives up after a while so
// that a failing test still ends.
class Gate {
public:
    void open() {
        {
            std::lock_guard lock(mutex_);
            // Set under the mutex, so a waiter cannot check the flag, miss the change and then
            // sleep through the notification.
            open_ = true;
        }
        changed_.notify_all();
    }
    bool wait() {
        std::unique_lock lock(mutex_);
        // The predicate covers a gate opened before the wait began as well as spurious wake-ups.
        // The flag is never cleared, so later waits pass at once; after 10 seconds without opening
        // the result is false and the script gives up.
        return changed_.wait_for(lock, 10s, [&] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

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
    // Of the statuses listed only 200 succeeds, and even 204 is an HTTP failure with its number as
    // detail. The two CURLE_COULDNT_CONNECT rows differ only in the description: "TIMED OUT",
    // whatever its case, gives TIMEOUT, and "refused" gives OFFLINE.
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
        // Two steps without any network: the curl result is first turned into the service's own
        // response type, then classified.
        EXPECT_EQ(classificar_sondagem(resposta_de_curl(c.resposta.codigo, c.resposta.status, c.resposta.descricao)),
                  c.desfecho)
            << "code " << c.resposta.codigo << ", status " << c.resposta.status << ", \"" << c.resposta.descricao
            << "\"";
    }
}

// ---------------------------------------------------------------------------
// One run against a service that answers in a given way.

struct Answer {
    // Becomes part of the gtest test name, so it must be unique and hold only letters, digits and
    // underscores.
    std::string name;
    Script script;
    std::optional<std::pair<std::string, std::string>> failure;  // none: the window moves on
    OpcoesSondagem options = {};
};

Answer navigates(std::string name, Script script, OpcoesSondagem options = {}) {
    // The empty failure marks success; LeadsToItsOutcome then expects a navigation instead of an
    // error hook.
    return {std::move(name), std::move(script), std::nullopt, options};
}
Answer reports(std::string name, Script script, std::string tipo, std::string detalhe = "",
               OpcoesSondagem options = {}) {
    return {std::move(name), std::move(script), std::make_pair(std::move(tipo), std::move(detalhe)), options};
}

class SondagemResposta : public ::testing::TestWithParam<Answer> {};

TEST_P(SondagemResposta, LeadsToItsOutcome) {
    const Answer& a = GetParam();
    // Declared before the fixture because the configuration needs its port, and so destroyed after
    // it.
    ScriptedTcpServer server(a.script);
    AppFixture f(with_origin(server.origin()));

    sondar_servico(f.app, a.options);

    if (!a.failure) {
        // The bare origin: no trailing slash, no health path, no hook.
        EXPECT_EQ(f.log(), Log{navigation(server.origin())});
        return;
    }
    const std::string hook = error_hook(a.failure->first, a.failure->second);
    // The log must equal this single entry, which also rules out a navigation beside the report.
    EXPECT_EQ(f.log(), Log{hook});
    // The report waits 600 ms after the client has what decided it, which
    // cannot be before the server began sending it.
    if (auto sent = server.last_send()) {
        // A script that sends nothing leaves no moment to measure from, so the delay is checked
        // only for the others.
        auto reported = f.platform->log->time_of(hook);
        ASSERT_TRUE(reported.has_value());
        EXPECT_GE(*reported - *sent, 600ms);
    }
}

// There is neither a Content-Length nor chunked encoding, so under HTTP/1.1 the body lasts until
// the connection closes and the client can never know it to be complete.
std::string endless_body_head() { return "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n"; }

// Five redirects are followed and a sixth ends the run as OFFLINE, not as HTTP 302, since the
// transfer itself fails. A 302 without a Location has nowhere to go and counts as the final
// status. Interim 1xx answers are passed over in favour of the status that follows them.
const Answer answers[] = {
    navigates("Status200", answer(http_response(200, "Content-Type: application/json\r\n", R"({"version":"0.1.11"})"))),
    navigates("Status200Http10ClosedForLength", answer("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nup")),
    reports("Status204", answer(http_response(204)), "HTTP", "204"),
    reports("Status404", answer(http_response(404, "", "not here")), "HTTP", "404"),
    reports("Status503", answer(http_response(503, "Retry-After: 5\r\n", "down")), "HTTP", "503"),
    reports("Status599", answer(http_response(599)), "HTTP", "599"),
    reports("RedirectWithoutLocation", answer(http_response(302)), "HTTP", "302"),
    reports("EarlyHintsThen503",
            answer("HTTP/1.1 103 Early Hints\r\nLink: </boot.css>; rel=preload\r\n\r\n" + http_response(503)), "HTTP",
            "503"),
    navigates("ContinueThen200", answer("HTTP/1.1 100 Continue\r\n\r\n" + http_response(200))),
    reports("RedirectsEndingIn503", redirects_then(3, http_response(503)), "HTTP", "503"),
    navigates("FiveRedirectsThen200", redirects_then(5, http_response(200))),
    reports("SixRedirects", redirects_then(6, http_response(200)), "OFFLINE"),
    reports("RedirectLoop", answer(http_response(307, "Location: /api/version\r\n")), "OFFLINE"),
    reports("BinaryGarbage", answer(std::string("\x16\x03\x01\x00\xa5\x01\x00\x00\xa1\x03\x03\xff\xfe\r\n\r\n", 17)),
            "OFFLINE"),
    reports("AnotherProtocol", answer("SSH-2.0-OpenSSH_9.2p1 Debian-2\r\n"), "OFFLINE"),
    reports("MalformedStatusLine", answer("HTTP/1.1 2x0 OK\r\nContent-Length: 0\r\n\r\n"), "OFFLINE"),
    reports("ClosedWithoutAnswer", [](ScriptedConnection& c) { c.read_head(); }, "OFFLINE"),
    reports("ResetInsideTheHead",
            [](ScriptedConnection& c) {
                if (c.read_head().empty()) return;
                // Stops in the middle of a header name. The client has seen status 200 by then,
                // but an unfinished head must not count as success.
                c.send("HTTP/1.1 200 OK\r\nContent-");
                c.reset();
            },
            "OFFLINE"),
    // libcurl refuses a head this large instead of buffering it.
    reports("OneMebibyteHeader",
            answer(http_response(200, "X-Padding: " + std::string(1 << 20, 'a') + "\r\n")), "OFFLINE"),
    // The body is never read: neither an endless one nor one that never
    // comes holds the run until the limit, which would read as TIMEOUT.
    navigates("EndlessBody",
              [](ScriptedConnection& c) {
                  if (c.read_head().empty() || !c.send(endless_body_head())) return;
                  const std::string chunk(64 * 1024, 'x');
                  // Runs until a send fails, which happens once the client has dropped the
                  // connection.
                  while (c.send(chunk)) {
                  }
              },
              with_limit(3s)),
    navigates("BodyThatNeverComes",
              [](ScriptedConnection& c) {
                  if (c.read_head().empty()) return;
                  // Promises 1000 bytes and sends none, then keeps the connection open. Success
                  // within the 3 second limit shows that the complete head is enough to decide.
                  c.send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n");
                  c.hold();
              },
              with_limit(3s)),
    reports("HeadThatNeverEnds",
            [](ScriptedConnection& c) {
                if (c.read_head().empty()) return;
                // The blank line that would end the head is missing, so the 200 is not yet an
                // answer and the 300 ms limit decides.
                c.send("HTTP/1.1 200 OK\r\n");
                c.hold();
            },
            "TIMEOUT", "", with_limit(300ms)),
    reports("AcceptedButNeverAnswered",
            [](ScriptedConnection& c) {
                c.read_head();
                c.hold();
            },
            "TIMEOUT", "", with_limit(300ms)),
};

// The generator uses the entry's own name, so a failure reads
// Sondagem/SondagemResposta.LeadsToItsOutcome/Status204 instead of showing an index.
INSTANTIATE_TEST_SUITE_P(Sondagem, SondagemResposta, ::testing::ValuesIn(answers),
                         [](const ::testing::TestParamInfo<Answer>& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// The request itself.

std::set<std::string> header_names(const std::string& head) {
    std::set<std::string> names;
    // Skips the request line, which has no colon-separated name.
    std::size_t line = head.find("\r\n") + 2;
    for (std::size_t end; (end = head.find("\r\n", line)) != std::string::npos && end > line; line = end + 2) {
        std::string name = head.substr(line, head.find(':', line) - line);
        // Header names are case-insensitive, so they are compared in lower case. The unsigned char
        // parameter matters because tolower is undefined for negative values.
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char ch) { return std::tolower(ch); });
        names.insert(name);
    }
    return names;
}

TEST(SondagemPedido, IsAGetOfTheHealthAddressWithOnlyTheClientsHeaders) {
    ScriptedTcpServer server(answer(http_response(200)));
    AppFixture f(with_origin(server.origin()));
    sondar_servico(f.app);

    const auto heads = server.request_heads();
    // Fatal on a mismatch, since the checks below index the first head.
    ASSERT_EQ(heads.size(), 1u);
    EXPECT_TRUE(heads[0].starts_with("GET /api/version HTTP/1.1\r\n")) << heads[0];
    for (const auto& name : header_names(heads[0]))
        EXPECT_TRUE(name == "host" || name == "accept" || name == "user-agent") << name;
    // The product token tells the service which version asks.
    const Configuracao& c = f.app->configuracao();
    // The line breaks on both sides pin the header to a line of its own and its value to exactly
    // product/version.
    EXPECT_NE(heads[0].find("\r\nUser-Agent: " + c.nome_produto + "/" + c.versao + "\r\n"), std::string::npos)
        << heads[0];
}

// Sets environment variables for one test and puts the old values back.
class ScopedEnvironment {
public:
    explicit ScopedEnvironment(std::map<std::string, std::string> values) {
        for (const auto& [name, value] : values) {
            const char* old = std::getenv(name.c_str());
            // Keeps "not set" apart from "set to an empty string", so that the destructor can
            // restore either state. The old value is copied before setenv replaces it, as the
            // pointer from getenv may not survive that.
            saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            ::setenv(name.c_str(), value.c_str(), 1);
        }
    }
    ~ScopedEnvironment() {
        for (const auto& [name, old] : saved_) {
            if (old)
                ::setenv(name.c_str(), old->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(SondagemPedido, GoesDirectlyWhateverProxyTheEnvironmentNames) {
    // The two servers answer differently on purpose: a request sent through the proxy would end in
    // an HTTP 503 report, while a direct one navigates.
    ScriptedTcpServer proxy(answer(http_response(503)));
    ScriptedTcpServer service(answer(http_response(200)));
    // Set before the run because libcurl consults these variables when a transfer starts. It
    // accepts http_proxy in lower case only and the others in both cases, hence the uneven list.
    ScopedEnvironment environment({{"http_proxy", proxy.origin()},
                                   {"https_proxy", proxy.origin()},
                                   {"HTTPS_PROXY", proxy.origin()},
                                   {"all_proxy", proxy.origin()},
                                   {"ALL_PROXY", proxy.origin()}});
    AppFixture f(with_origin(service.origin()));
    sondar_servico(f.app);

    EXPECT_EQ(f.log(), Log{navigation(service.origin())});
    EXPECT_EQ(proxy.connections(), 0);
}

TEST(SondagemPedido, FollowsRedirectsOnlyOverHttpAndHttps) {
    ScriptedTcpServer elsewhere(answer(http_response(200)));
    // The redirect points at a live port, so a client willing to speak ftp would leave a
    // connection to count there.
    const std::string ftp = "ftp://127.0.0.1:" + std::to_string(elsewhere.port()) + "/";
    ScriptedTcpServer service(answer(http_response(302, "Location: " + ftp + "\r\n")));
    AppFixture f(with_origin(service.origin()));
    sondar_servico(f.app);

    // A forbidden redirect fails the transfer and so reads as OFFLINE, not as HTTP 302.
    EXPECT_EQ(f.log(), Log{error_hook("OFFLINE", "")});
    EXPECT_EQ(elsewhere.connections(), 0);
}

TEST(SondagemPedido, RefusesACertificateThatNoAuthoritySigned) {
    SelfSignedTlsServer server;  // answers 200 to whoever accepts its certificate
    AppFixture f(with_origin(server.origin()));
    sondar_servico(f.app);

    EXPECT_EQ(f.log(), Log{error_hook("OFFLINE", "")});
    // The handshake was reached and refused for the certificate, not for
    // anything on the way there.
    const auto deadline = Clock::now() + 10s;
    // The server's message can arrive after the probe has returned, so it is polled for up to 10
    // seconds. "unknown ca" is the TLS alert a client sends when it cannot trace a certificate to
    // an authority it trusts.
    while (server.error_output().find("unknown ca") == std::string::npos && Clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    EXPECT_NE(server.error_output().find("unknown ca"), std::string::npos) << server.error_output();
}

// ---------------------------------------------------------------------------
// Failures before any answer.

TEST(SondagemRede, NothingListeningIsOfflineAndLeavesTheInvite) {
    // Bound but not listening: connections are refused, and no other program
    // can take the port meanwhile.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The port was left at zero in the bind, which lets the system choose a free one; this reads
    // the choice back in network byte order.
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
    AppFixture f(with_origin("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port))));
    f.app->convite_pendente().guardar("/room/abc-123");

    sondar_servico(f.app);
    ::close(fd);

    EXPECT_EQ(f.log(), Log{error_hook("OFFLINE", "")});
    EXPECT_EQ(f.app->convite_pendente().espiar(), "/room/abc-123");
}

TEST(SondagemRede, AConnectionThatNeverCompletesIsTimeout) {
    // A listener that never accepts and whose queue is full drops further
    // connection attempts, so the probe's connect hangs.
    ScriptedTcpServer server(nullptr, /*accepting=*/false, /*backlog=*/0);
    std::vector<int> fillers;
    bool full = false;
    for (int i = 0; i < 16 && !full; ++i) {
        // Non-blocking, so that connect returns at once and the poll below finds out whether the
        // connection completes.
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(server.port()));
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        fillers.push_back(fd);
        pollfd p{fd, POLLOUT, 0};
        // A connection taken into the queue becomes writable and lets the loop go on to the next
        // one. At most 16 attempts of 500 ms each keep the loop near 8 seconds.
        full = ::poll(&p, 1, 500) == 0;  // still connecting: the queue is full
    }
    // Without a full queue the probe would connect and the test would measure something else, so
    // it ends here.
    ASSERT_TRUE(full);
    AppFixture f(with_origin(server.origin()));
    OpcoesSondagem options;
    // Only the connect limit is shortened, so the TIMEOUT comes from the hanging connect and not
    // from a lowered overall limit.
    options.limite_conexao = 300ms;

    sondar_servico(f.app, options);
    // Closed only after the run, so that the queue stays full while the probe tries to connect.
    for (int fd : fillers) ::close(fd);

    EXPECT_EQ(f.log(), Log{error_hook("TIMEOUT", "")});
}

// ---------------------------------------------------------------------------
// The pending invite.

TEST(SondagemConvite, SuccessNavigatesToTheRoomAndEmptiesTheInvite) {
    ScriptedTcpServer server(answer(http_response(200)));
    AppFixture f(with_origin(server.origin()));
    f.app->convite_pendente().guardar("/room/abc-123");

    sondar_servico(f.app);

    // The invite is a path appended directly to the origin, which is why it carries its own
    // leading slash.
    EXPECT_EQ(f.log(), Log{navigation(server.origin() + "/room/abc-123")});
    EXPECT_EQ(f.app->convite_pendente().espiar(), std::nullopt);
}

// A link handled on the main thread between the run's take and the start of
// its navigation was stored, since the window still showed the boot page.
// Once the main thread has moved the window on, the run hands that room to
// the page's hook instead of leaving it stored for a run that never comes.
TEST(SondagemConvite, ARoomStoredDuringTheNavigationGoesToThePagesHook) {
    const std::string hook =
        "main: evaluate_script window.OrvalisDesktop && window.OrvalisDesktop.abrirLink(\"/room/def-456\")";
    struct Case {
        const char* name;
        std::optional<std::string> taken;   // pending when the run starts
        std::optional<std::string> stored;  // stored after the take, before the main thread runs
        std::string target;
        Log hooks;
    };
    // In the last case the run has taken abc-123 for its navigation before def-456 is stored, so
    // the first room appears in the address and the second in the hook. In the middle case the
    // navigation goes to the bare origin and the hook alone carries the room.
    const Case cases[] = {
        {"nothing arrives", std::nullopt, std::nullopt, "", {}},
        {"a room arrives", std::nullopt, "/room/def-456", "", {hook}},
        {"a room was pending and another arrives", "/room/abc-123", "/room/def-456", "/room/abc-123", {hook}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedTcpServer server(answer(http_response(200)));
        AppFixture f(with_origin(server.origin()));
        if (c.taken) f.app->convite_pendente().guardar(*c.taken);

        sondar_servico(f.app);
        // The navigation is already queued for the main thread but does not run until drain, so
        // storing between these two calls reproduces the late link without any threads.
        if (c.stored) f.app->convite_pendente().guardar(*c.stored);
        f.platform->drain();

        Log expected{navigation(server.origin() + c.target)};
        // The order is part of the expectation: a hook run before the navigation would reach the
        // boot page, which is about to be replaced.
        expected.insert(expected.end(), c.hooks.begin(), c.hooks.end());
        EXPECT_EQ(f.log(), expected);
        EXPECT_EQ(f.app->convite_pendente().espiar(), std::nullopt);
    }
}

TEST(SondagemConvite, FailureLeavesTheInviteForTheNextRun) {
    ScriptedTcpServer server(answer(http_response(503)));
    AppFixture f(with_origin(server.origin()));
    f.app->convite_pendente().guardar("/room/abc-123");

    sondar_servico(f.app);

    EXPECT_EQ(f.log(), Log{error_hook("HTTP", "503")});
    EXPECT_EQ(f.app->convite_pendente().espiar(), "/room/abc-123");
}

TEST(SondagemConvite, ATargetThatIsNoUrlGoesNowhereAndTheInviteIsSpent) {
    ScriptedTcpServer server(answer(http_response(200)));
    AppFixture f(with_origin(server.origin()));
    f.app->convite_pendente().guardar("x/room/abc");  // glued to the port, it spoils the URL

    sondar_servico(f.app);

    // The invite lands right behind the port, as in 4000x/room/abc, and 4000x is no port number.
    // The invite is taken all the same, so a bad one cannot spoil every later run. The call to
    // front is evaluated only if the log is not empty.
    EXPECT_TRUE(f.log().empty()) << f.log().front();
    EXPECT_EQ(f.app->convite_pendente().espiar(), std::nullopt);
}

// ---------------------------------------------------------------------------
// The main window.

TEST(SondagemJanela, WithoutAMainWindowNothingHappensAndTheInviteStays) {
    // Both outcomes need the window, one to navigate and the other to show the error, so both must
    // end quietly without it.
    for (int status : {200, 503}) {
        SCOPED_TRACE(status);
        ScriptedTcpServer server(answer(http_response(status)));
        AppFixture f(with_origin(server.origin()));
        f.app->convite_pendente().guardar("/room/abc-123");
        f.platform->remove_window("main");

        sondar_servico(f.app);

        EXPECT_EQ(server.request_heads().size(), 1u);  // the request was still made
        EXPECT_TRUE(f.log().empty());
        EXPECT_EQ(f.app->convite_pendente().espiar(), "/room/abc-123");
    }
}

TEST(SondagemJanela, AWindowGoneDuringTheRequestIsLeftAlone) {
    // Declared before the server, whose script holds a reference to it.
    Gate answer_now;
    ScriptedTcpServer server([&](ScriptedConnection& c) {
        if (c.read_head().empty() || !answer_now.wait()) return;
        c.send(http_response(200));
    });
    AppFixture f(with_origin(server.origin()));
    f.app->convite_pendente().guardar("/room/abc-123");

    std::thread run([&] { sondar_servico(f.app); });
    // Once the request has arrived the run is past its start and held by the gate, so the window
    // disappears exactly while the answer is pending. This check is not fatal on purpose:
    // returning early would destroy a thread that has not been joined and end the whole program.
    EXPECT_TRUE(server.wait_for_requests(1, 10s));
    f.platform->remove_window("main");
    answer_now.open();
    // The log and the invite are final only after the run has ended.
    run.join();

    EXPECT_TRUE(f.log().empty());
    EXPECT_EQ(f.app->convite_pendente().espiar(), "/room/abc-123");
}

TEST(SondagemJanela, ARefusedNavigationIsNotReported) {
    ScriptedTcpServer server(answer(http_response(200)));
    AppFixture f(with_origin(server.origin()));
    // Makes the simulated window refuse the call. The attempt is still logged, and the exact
    // comparison below shows that no error hook follows it.
    f.main_window->failures["navigate"] = "a janela está fechando";

    sondar_servico(f.app);

    EXPECT_EQ(f.log(), Log{navigation(server.origin())});
}

// ---------------------------------------------------------------------------
// Runs started with iniciar_sondagem.

TEST(SondagemInicio, ReturnsAtOnceAndTheRunReportsLater) {
    Gate answer_now;
    ScriptedTcpServer server([&](ScriptedConnection& c) {
        if (c.read_head().empty() || !answer_now.wait()) return;
        c.send(http_response(503));
    });
    AppFixture f(with_origin(server.origin()));

    iniciar_sondagem(f.app);
    ASSERT_TRUE(server.wait_for_requests(1, 10s));
    EXPECT_TRUE(f.log().empty());  // returned while the request was unanswered
    answer_now.open();

    const std::string hook = error_hook("HTTP", "503");
    // The run has its own thread and nothing to join here, so the test waits for its log entry
    // instead.
    EXPECT_TRUE(f.platform->log->wait_until([&](const Log& log) { return !log.empty(); }, 10s));
    EXPECT_EQ(f.log(), Log{hook});
}

// Answers each request only once `count` requests are in, so the runs
// overlap; a run kept waiting behind another gets status 500 instead.
Script once_all_arrived(std::size_t count, int status) {
    return [count, status](ScriptedConnection& c) {
        if (c.read_head().empty()) return;
        ServerState& server = c.server();
        std::unique_lock lock(server.mutex);
        // The wait releases the server's mutex, so the other connection can record its request
        // head meanwhile. The last one to arrive finds the count already reached and does not
        // wait.
        const bool together = server.changed.wait_for(lock, 5s, [&] { return server.heads.size() >= count; });
        // Released before sending, so that the other script can wake and answer too.
        lock.unlock();
        c.send(http_response(together ? status : 500));
    };
}

TEST(SondagemInicio, TwoRunsAtOnceBothReport) {
    ScriptedTcpServer server(once_all_arrived(2, 503));
    AppFixture f(with_origin(server.origin()));

    iniciar_sondagem(f.app);
    iniciar_sondagem(f.app);

    const std::string hook = error_hook("HTTP", "503");
    EXPECT_TRUE(f.platform->log->wait_until([](const Log& log) { return log.size() >= 2; }, 20s));
    // Two equal entries are expected: the second run is neither dropped nor merged with the first.
    // The extra parentheses keep the macro from splitting its argument at the comma.
    EXPECT_EQ(f.log(), (Log{hook, hook}));
}

TEST(SondagemInicio, OfTwoSuccessfulRunsOnlyOneTakesTheInvite) {
    ScriptedTcpServer server(once_all_arrived(2, 200));
    AppFixture f(with_origin(server.origin()));
    f.app->convite_pendente().guardar("/room/abc-123");

    iniciar_sondagem(f.app);
    iniciar_sondagem(f.app);

    EXPECT_TRUE(f.platform->log->wait_until([](const Log& log) { return log.size() >= 2; }, 20s));
    Log log = f.log();
    // Either run may finish first, so the entries are sorted before comparing. The bare origin is
    // a prefix of the address with the room and therefore comes first.
    std::sort(log.begin(), log.end());
    EXPECT_EQ(log, (Log{navigation(server.origin()), navigation(server.origin() + "/room/abc-123")}));
    // One run took the room and the other found nothing left, so taking must read and clear the
    // invite in a single step.
    EXPECT_EQ(f.app->convite_pendente().espiar(), std::nullopt);
}

}  // namespace
}  // namespace quadrel::testing
