// The reachability probe against real loopback servers: what each kind of
// answer leads to, the request itself, the pending invite, a missing main
// window, and runs side by side (libcurl's own codes and TLS:
// sondagem_posix_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <thread>

#include "service/classificacao_sondagem.h"
#include "service/sondagem.h"
#include "support/app_fixture.h"
#include "support/environment.h"
#include "support/probe_contract.h"
#include "support/system.h"
#include "support/scripted_tcp_server.h"

namespace quadrel::testing {
namespace {

using namespace std::chrono_literals;
using Log = std::vector<std::string>;
using Script = ScriptedTcpServer::Script;

OpcoesSondagem with_limit(std::chrono::milliseconds limit) {
    OpcoesSondagem options;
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
            open_ = true;
        }
        changed_.notify_all();
    }
    bool wait() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

// ---------------------------------------------------------------------------
// One run against a service that answers in a given way.

struct Answer {
    std::string name;
    Script script;
    std::optional<std::pair<std::string, std::string>> failure;  // none: the window moves on
    OpcoesSondagem options = {};
    // Where Wine's WinHTTP ends otherwise than Windows' own and libcurl.
    const char* wine_differs = nullptr;
};

Answer navigates(std::string name, Script script, OpcoesSondagem options = {}) {
    return {std::move(name), std::move(script), std::nullopt, options};
}
Answer reports(std::string name, Script script, std::string tipo, std::string detalhe = "",
               OpcoesSondagem options = {}) {
    return {std::move(name), std::move(script), std::make_pair(std::move(tipo), std::move(detalhe)), options};
}
Answer wine_differs(Answer answer, const char* how) {
    answer.wine_differs = how;
    return answer;
}

class SondagemResposta : public ::testing::TestWithParam<Answer> {};

TEST_P(SondagemResposta, LeadsToItsOutcome) {
    const Answer& a = GetParam();
    if (a.wine_differs && running_under_wine()) GTEST_SKIP() << "Wine's WinHTTP " << a.wine_differs;
    ScriptedTcpServer server(a.script);
    AppFixture f(with_origin(server.origin()));

    sondar_servico(f.app, a.options);

    if (!a.failure) {
        // The bare origin: no trailing slash, no health path, no hook.
        EXPECT_EQ(f.log(), Log{navigation(server.origin())});
        return;
    }
    const std::string hook = error_hook(a.failure->first, a.failure->second);
    EXPECT_EQ(f.log(), Log{hook});
    // The report waits 600 ms after the client has what decided it, which
    // cannot be before the server began sending it.
    if (auto sent = server.last_send()) {
        auto reported = f.platform->log->time_of(hook);
        ASSERT_TRUE(reported.has_value());
        EXPECT_GE(*reported - *sent, 600ms);
    }
}

std::string endless_body_head() { return "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n"; }

const Answer answers[] = {
    navigates("Status200", answer(http_response(200, "Content-Type: application/json\r\n", R"({"version":"0.1.11"})"))),
    navigates("Status200Http10ClosedForLength", answer("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nup")),
    reports("Status204", answer(http_response(204)), "HTTP", "204"),
    reports("Status404", answer(http_response(404, "", "not here")), "HTTP", "404"),
    reports("Status503", answer(http_response(503, "Retry-After: 5\r\n", "down")), "HTTP", "503"),
    reports("Status599", answer(http_response(599)), "HTTP", "599"),
    wine_differs(reports("RedirectWithoutLocation", answer(http_response(302)), "HTTP", "302"),
                 "fails a redirect without a Location"),
    wine_differs(reports("EarlyHintsThen503",
                         answer("HTTP/1.1 103 Early Hints\r\nLink: </boot.css>; rel=preload\r\n\r\n" +
                                http_response(503)),
                         "HTTP", "503"),
                 "hands over the interim 103 as the answer"),
    wine_differs(navigates("ContinueThen200", answer("HTTP/1.1 100 Continue\r\n\r\n" + http_response(200))),
                 "fails on an interim 100 before the answer"),
    reports("RedirectsEndingIn503", redirects_then(3, http_response(503)), "HTTP", "503"),
    navigates("FiveRedirectsThen200", redirects_then(5, http_response(200))),
    wine_differs(reports("SixRedirects", redirects_then(6, http_response(200)), "OFFLINE"),
                 "follows more redirects than WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS allows"),
    reports("RedirectLoop", answer(http_response(307, "Location: /api/version\r\n")), "OFFLINE"),
    reports("BinaryGarbage", answer(std::string("\x16\x03\x01\x00\xa5\x01\x00\x00\xa1\x03\x03\xff\xfe\r\n\r\n", 17)),
            "OFFLINE"),
    reports("AnotherProtocol", answer("SSH-2.0-OpenSSH_9.2p1 Debian-2\r\n"), "OFFLINE"),
    reports("MalformedStatusLine", answer("HTTP/1.1 2x0 OK\r\nContent-Length: 0\r\n\r\n"), "OFFLINE"),
    reports("ClosedWithoutAnswer", [](ScriptedConnection& c) { c.read_head(); }, "OFFLINE"),
    wine_differs(reports("ResetInsideTheHead",
                         [](ScriptedConnection& c) {
                             if (c.read_head().empty()) return;
                             c.send("HTTP/1.1 200 OK\r\nContent-");
                             c.reset();
                         },
                         "OFFLINE"),
                 "takes a head cut by a reset for a whole one"),
    // libcurl refuses a head this large instead of buffering it, as WinHTTP
    // does beyond its 64 KiB.
    wine_differs(reports("OneMebibyteHeader",
                         answer(http_response(200, "X-Padding: " + std::string(1 << 20, 'a') + "\r\n")), "OFFLINE"),
                 "has no limit on the size of a head"),
    // The body is never read: neither an endless one nor one that never
    // comes holds the run until the limit, which would read as TIMEOUT.
    navigates("EndlessBody",
              [](ScriptedConnection& c) {
                  if (c.read_head().empty() || !c.send(endless_body_head())) return;
                  const std::string chunk(64 * 1024, 'x');
                  while (c.send(chunk)) {
                  }
              },
              with_limit(3s)),
    navigates("BodyThatNeverComes",
              [](ScriptedConnection& c) {
                  if (c.read_head().empty()) return;
                  c.send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n");
                  c.hold();
              },
              with_limit(3s)),
    reports("HeadThatNeverEnds",
            [](ScriptedConnection& c) {
                if (c.read_head().empty()) return;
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

INSTANTIATE_TEST_SUITE_P(Sondagem, SondagemResposta, ::testing::ValuesIn(answers),
                         [](const ::testing::TestParamInfo<Answer>& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// The request itself.

std::set<std::string> header_names(const std::string& head) {
    std::set<std::string> names;
    std::size_t line = head.find("\r\n") + 2;
    for (std::size_t end; (end = head.find("\r\n", line)) != std::string::npos && end > line; line = end + 2) {
        std::string name = head.substr(line, head.find(':', line) - line);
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
    ASSERT_EQ(heads.size(), 1u);
    EXPECT_TRUE(heads[0].starts_with("GET /api/version HTTP/1.1\r\n")) << heads[0];
    // The HTTP client's own headers only (WinHTTP names the connection's
    // keep-alive, libcurl does not).
    for (const auto& name : header_names(heads[0]))
        EXPECT_TRUE(name == "host" || name == "accept" || name == "user-agent" || name == "connection") << name;
    // The product token tells the service which version asks.
    const Configuracao& c = f.app->configuracao();
    EXPECT_NE(heads[0].find("\r\nUser-Agent: " + c.nome_produto + "/" + c.versao + "\r\n"), std::string::npos)
        << heads[0];
}

// Sets environment variables for one test and puts the old values back.
class ScopedEnvironment {
public:
    explicit ScopedEnvironment(std::map<std::string, std::string> values) {
        for (const auto& [name, value] : values) {
            const char* old = std::getenv(name.c_str());
            saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            set_environment(name, value);
        }
    }
    ~ScopedEnvironment() {
        for (const auto& [name, old] : saved_) {
            if (old)
                set_environment(name, *old);
            else
                unset_environment(name);
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

#ifdef _WIN32
// WinHTTP takes the system's proxy settings, never the environment's.
TEST(SondagemPedido, GoesDirectlyWhateverProxyTheEnvironmentNames) {
    ScriptedTcpServer proxy(answer(http_response(503)));
    ScriptedTcpServer service(answer(http_response(200)));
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
#else
// The desktop's proxy, as GLib's resolver gives it (here from the
// environment): the request goes to the proxy in its absolute form, unless
// no_proxy names the host.
TEST(SondagemPedido, TakesTheProxyTheDesktopNamesAndItsExceptions) {
    struct Case {
        const char* name;
        const char* no_proxy;
        bool through_proxy;
    };
    const Case cases[] = {
        {"no exception", "", true},
        {"the host excepted", "127.0.0.1", false},
        {"another host excepted", "example.org", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string proxied_head;
        ScriptedTcpServer proxy([&proxied_head](ScriptedConnection& connection) {
            proxied_head = connection.read_head();
            if (!proxied_head.empty()) connection.send(http_response(200));
        });
        ScriptedTcpServer service(answer(http_response(503)));
        ScopedEnvironment environment({{"http_proxy", proxy.origin()}, {"no_proxy", c.no_proxy}});
        AppFixture f(with_origin(service.origin()));
        sondar_servico(f.app);

        if (c.through_proxy) {
            EXPECT_EQ(f.log(), Log{navigation(service.origin())});
            EXPECT_EQ(proxy.connections(), 1);
            EXPECT_EQ(service.connections(), 0);
            EXPECT_TRUE(proxied_head.starts_with("GET " + service.origin() + "/api/version HTTP/1.1\r\n"))
                << proxied_head;
        } else {
            EXPECT_EQ(f.log(), Log{error_hook("HTTP", "503")});
            EXPECT_EQ(proxy.connections(), 0);
        }
    }
}

// A proxy that wants credentials the host does not have ends the run like
// any other answer, at once.
TEST(SondagemPedido, AProxyAskingForCredentialsIsAFailure) {
    ScriptedTcpServer proxy(answer(http_response(407, "Proxy-Authenticate: Basic realm=\"office\"\r\n")));
    ScriptedTcpServer service(answer(http_response(200)));
    ScopedEnvironment environment({{"http_proxy", proxy.origin()}, {"no_proxy", ""}});
    AppFixture f(with_origin(service.origin()));
    sondar_servico(f.app, with_limit(5s));

    EXPECT_EQ(f.log(), Log{error_hook("HTTP", "407")});
    EXPECT_EQ(service.connections(), 0);
}
#endif

// A redirect away from the service (a captive portal) is not the service
// answering, whatever the other origin says; one within it is.
TEST(SondagemPedido, CountsOnlyAnAnswerFromTheServiceOrigin) {
    ScriptedTcpServer portal(answer(http_response(200)));
    ScriptedTcpServer service([&portal](ScriptedConnection& connection) {
        const std::string head = connection.read_head();
        if (head.starts_with("GET /api/version "))
            connection.send(http_response(302, "Location: " + portal.origin() + "/login\r\n"));
    });
    AppFixture f(with_origin(service.origin()));
    sondar_servico(f.app);
    EXPECT_EQ(f.log(), Log{error_hook("OFFLINE", "")});
    EXPECT_EQ(portal.connections(), 1);

    ScriptedTcpServer moved([](ScriptedConnection& connection) {
        const std::string head = connection.read_head();
        if (head.starts_with("GET /api/version ")) connection.send(http_response(302, "Location: /api/version/\r\n"));
        else if (!head.empty()) connection.send(http_response(200));
    });
    AppFixture g(with_origin(moved.origin()));
    sondar_servico(g.app);
    EXPECT_EQ(g.log(), Log{navigation(moved.origin())});
}

TEST(SondagemClassificacao, OnlyTheServiceOriginsAnswerIsTheService) {
    using Fim = RespostaSondagem::Fim;
    const std::string origin = "https://app.example.com";
    struct Case {
        RespostaSondagem resposta;
        DesfechoSondagem desfecho;
    };
    const Case cases[] = {
        {{Fim::Resposta, 200, "", "https://app.example.com/api/version"}, {true, "", ""}},
        {{Fim::Resposta, 200, "", "https://app.example.com:443/api/version/"}, {true, "", ""}},
        {{Fim::Resposta, 200, "", ""}, {true, "", ""}},  // the client did not say where
        {{Fim::Resposta, 503, "", "https://app.example.com/api/version"}, {false, "HTTP", "503"}},
        {{Fim::Resposta, 200, "", "http://portal.example.net/login"}, {false, "OFFLINE", ""}},
        {{Fim::Resposta, 200, "", "http://app.example.com/api/version"}, {false, "OFFLINE", ""}},
        {{Fim::Resposta, 200, "", "https://app.example.com.evil.example/"}, {false, "OFFLINE", ""}},
        {{Fim::Resposta, 503, "", "http://portal.example.net/"}, {false, "OFFLINE", ""}},
        {{Fim::TempoEsgotado, 0, "timed out", ""}, {false, "TIMEOUT", ""}},
        {{Fim::Falha, 0, "refused", ""}, {false, "OFFLINE", ""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(classificar_sondagem(c.resposta, origin), c.desfecho)
            << c.resposta.url_final << " " << c.resposta.status;
}

TEST(SondagemPedido, FollowsRedirectsOnlyOverHttpAndHttps) {
    ScriptedTcpServer elsewhere(answer(http_response(200)));
    const std::string ftp = "ftp://127.0.0.1:" + std::to_string(elsewhere.port()) + "/";
    ScriptedTcpServer service(answer(http_response(302, "Location: " + ftp + "\r\n")));
    AppFixture f(with_origin(service.origin()));
    sondar_servico(f.app);

    EXPECT_EQ(f.log(), Log{error_hook("OFFLINE", "")});
    EXPECT_EQ(elsewhere.connections(), 0);
}

// ---------------------------------------------------------------------------
// Failures before any answer.

TEST(SondagemRede, NothingListeningIsOfflineAndLeavesTheInvite) {
    // Bound but not listening: connections are refused, and no other program
    // can take the port meanwhile.
    int port = 0;
    const loopback::Socket bound = loopback::bind_only(port);
    AppFixture f(with_origin("http://127.0.0.1:" + std::to_string(port)));
    f.app->convite_pendente().guardar("/room/abc-123");

    sondar_servico(f.app);
    loopback::close(bound);

    EXPECT_EQ(f.log(), Log{error_hook("OFFLINE", "")});
    EXPECT_EQ(f.app->convite_pendente().espiar(), "/room/abc-123");
}

TEST(SondagemRede, AConnectionThatNeverCompletesIsTimeout) {
    // A listener that never accepts and whose queue is full drops further
    // connection attempts, so the probe's connect hangs.
    ScriptedTcpServer server(nullptr, /*accepting=*/false, /*backlog=*/0);
    std::vector<loopback::Socket> fillers;
    bool full = false;
    for (int i = 0; i < 16 && !full; ++i) {
        fillers.push_back(loopback::start_connect(server.port()));
        // Still connecting: the queue is full.
        full = loopback::wait(fillers.back(), true, loopback::NO_SOCKET, 500) == loopback::Wait::TimedOut;
    }
    ASSERT_TRUE(full);
    AppFixture f(with_origin(server.origin()));
    OpcoesSondagem options;
    options.limite_conexao = 300ms;

    sondar_servico(f.app, options);
    for (loopback::Socket filler : fillers) loopback::close(filler);

    EXPECT_EQ(f.log(), Log{error_hook("TIMEOUT", "")});
}

// ---------------------------------------------------------------------------
// The pending invite.

TEST(SondagemConvite, SuccessNavigatesToTheRoomAndEmptiesTheInvite) {
    ScriptedTcpServer server(answer(http_response(200)));
    AppFixture f(with_origin(server.origin()));
    f.app->convite_pendente().guardar("/room/abc-123");

    sondar_servico(f.app);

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
        if (c.stored) f.app->convite_pendente().guardar(*c.stored);
        f.platform->drain();

        Log expected{navigation(server.origin() + c.target)};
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

    EXPECT_TRUE(f.log().empty()) << f.log().front();
    EXPECT_EQ(f.app->convite_pendente().espiar(), std::nullopt);
}

// ---------------------------------------------------------------------------
// The main window.

TEST(SondagemJanela, WithoutAMainWindowNothingHappensAndTheInviteStays) {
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
    Gate answer_now;
    ScriptedTcpServer server([&](ScriptedConnection& c) {
        if (c.read_head().empty() || !answer_now.wait()) return;
        c.send(http_response(200));
    });
    AppFixture f(with_origin(server.origin()));
    f.app->convite_pendente().guardar("/room/abc-123");

    std::thread run([&] { sondar_servico(f.app); });
    EXPECT_TRUE(server.wait_for_requests(1, 10s));
    f.platform->remove_window("main");
    answer_now.open();
    run.join();

    EXPECT_TRUE(f.log().empty());
    EXPECT_EQ(f.app->convite_pendente().espiar(), "/room/abc-123");
}

TEST(SondagemJanela, ARefusedNavigationIsNotReported) {
    ScriptedTcpServer server(answer(http_response(200)));
    AppFixture f(with_origin(server.origin()));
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
        const bool together = server.changed.wait_for(lock, 5s, [&] { return server.heads.size() >= count; });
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
    std::sort(log.begin(), log.end());
    EXPECT_EQ(log, (Log{navigation(server.origin()), navigation(server.origin() + "/room/abc-123")}));
    EXPECT_EQ(f.app->convite_pendente().espiar(), std::nullopt);
}

}  // namespace
}  // namespace quadrel::testing
