// Where the main window may go, and how it comes back after a failed load or
// an ended page: the policy as a table, its effects on the recording
// platform, and the way back through the probe against a loopback server.
#include <gtest/gtest.h>

#include "navigation/endereco_fora.h"
#include "navigation/politica_navegacao.h"
#include "navigation/recuperacao_pagina.h"
#include "navigation/resposta_documento.h"
#include "navigation/retorno_pagina.h"
#include "service/sondagem.h"
#include "support/app_fixture.h"
#include "support/scripted_tcp_server.h"

namespace quadrel::testing {
namespace {

using namespace std::chrono_literals;
using Log = std::vector<std::string>;
using Kind = platform::Navigation::Kind;
using Destino = DestinoNavegacao;

// Set in place of the compiled origin, so the expected results do not depend on which service the
// build is for. The look-alike hosts in the tables are made from this name.
constexpr const char* SERVICE = "https://app.example.com";

// Makes the edit that AppFixture takes. The origin is captured by value because callers pass
// temporaries such as server.origin().
std::function<void(Configuracao&)> with_origin(std::string origin) {
    return [origin](Configuracao& config) { config.origem_servico = origin; };
}

// Who asked: the top-level document on the user's click, a frame, or a
// script on its own.
enum class Quem { CliqueNoTopo, CliqueNoQuadro, Script, ScriptNoClique };

// The page that asks when a row names none, so such rows are asked from the service itself.
constexpr const char* APP_PAGE = "https://app.example.com/inbox";

// Turns "who asked" into the flags the platform reports. CliqueNoTopo gives gesture and main
// frame, CliqueNoQuadro a gesture without the main frame, Script neither. ScriptNoClique sets the
// same flags as CliqueNoTopo; what tells the two apart is the kind that the row passes, PageMade
// instead of Clicked.
platform::Navigation nav(std::string url, Kind kind, Quem quem, std::string page = APP_PAGE) {
    platform::Navigation n;
    n.url = std::move(url);
    n.kind = kind;
    n.user_gesture = quem != Quem::Script;
    n.main_frame = quem == Quem::CliqueNoTopo || quem == Quem::ScriptNoClique;
    // rfind with position 0 can match at the very start only, so an address that merely contains
    // the scheme further on is not local.
    n.local = n.url.rfind("quadrel://", 0) == 0;
    n.page_url = std::move(page);
    n.page_local = n.page_url.rfind("quadrel://", 0) == 0;
    return n;
}

// Short form for rows where a yes or no is enough: true stands for a click in the top document,
// false for a script in no main frame. A scoped enum does not convert to bool, so the two
// overloads cannot be confused.
platform::Navigation nav(std::string url, Kind kind, bool gesture, bool local = false) {
    auto n = nav(std::move(url), kind, gesture ? Quem::CliqueNoTopo : Quem::Script);
    // Replaces the value worked out from the scheme. A row for the boot page made with this form
    // must therefore pass local = true itself.
    n.local = local;
    return n;
}

// Sets both origins on top of the compiled configuration, so the two kinds of build can be
// compared within one test binary.
Configuracao configuration(bool development_origin) {
    Configuracao config = compiled_configuration();
    config.origem_servico = SERVICE;
    config.origem_desenvolvimento = development_origin ? "http://localhost:3001" : "";
    return config;
}

TEST(PoliticaNavegacao, DecidesByKindSchemeOriginFrameAndGesture) {
    // The outcome hangs on the address, the kind, the asking page, the frame and the gesture
    // together, so rows often differ from a neighbour in just one of these. Such pairs show which
    // condition turns the decision.
    struct Case {
        const char* name;
        platform::Navigation navigation;
        Destino expected;
    };
    const Case cases[] = {
        {"the boot page", nav("quadrel://localhost/index.html", Kind::PageMade, false, true), Destino::Mostrar},
        {"the service, page-made", nav("https://app.example.com/inbox", Kind::PageMade, false), Destino::Mostrar},
        {"the service, clicked", nav("https://app.example.com/inbox", Kind::Clicked, true), Destino::Mostrar},
        {"another origin, clicked", nav("https://news.example.org/a", Kind::Clicked, true), Destino::AbrirFora},
        {"another origin, clicked in a frame", nav("https://news.example.org/a", Kind::Clicked, Quem::CliqueNoQuadro),
         Destino::Mostrar},
        {"another origin, clicked on a page of another origin",
         nav("https://news.example.org/a", Kind::Clicked, Quem::CliqueNoTopo, "https://sso.example.net/login"),
         Destino::Recusar},
        {"back to the service from a page of another origin",
         nav("https://app.example.com/", Kind::Clicked, Quem::CliqueNoTopo, "https://sso.example.net/login"),
         Destino::Mostrar},
        {"another origin, clicked on the boot page",
         nav("https://news.example.org/a", Kind::Clicked, Quem::CliqueNoTopo, "quadrel://localhost/index.html"),
         Destino::AbrirFora},
        {"a host that only begins like the service's",
         nav("https://app.example.com.evil.example/", Kind::Clicked, true), Destino::AbrirFora},
        {"another port of the development host", nav("http://localhost:3002/", Kind::Clicked, true),
         Destino::AbrirFora},
        {"another origin, redirect or script (single sign-on)", nav("https://sso.example.net/login", Kind::PageMade, false),
         Destino::Mostrar},
        {"another origin, script after a click", nav("https://sso.example.net/login", Kind::PageMade, true),
         Destino::Mostrar},
        {"an address too long to hand out",
         nav("https://news.example.org/" + std::string(LIMITE_ENDERECO_FORA, 'a'), Kind::Clicked, true),
         Destino::Recusar},
        {"the longest address handed out",
         nav("https://news.example.org/" + std::string(LIMITE_ENDERECO_FORA - 25, 'a'), Kind::Clicked, true),
         Destino::AbrirFora},
        {"mailto, clicked", nav("mailto:a@example.com?subject=x", Kind::Clicked, true), Destino::AbrirFora},
        {"mailto, a script on the click", nav("mailto:a@example.com", Kind::PageMade, Quem::ScriptNoClique),
         Destino::AbrirFora},
        {"mailto, clicked in a frame", nav("mailto:a@example.com", Kind::Clicked, Quem::CliqueNoQuadro),
         Destino::Recusar},
        {"mailto without the user's word", nav("mailto:a@example.com", Kind::PageMade, false), Destino::Recusar},
        {"mailto, malformed", nav("mailto:a@example.com?subject=%zz", Kind::Clicked, true), Destino::Recusar},
        {"tel, clicked", nav("tel:+5511999999999", Kind::Clicked, true), Destino::Recusar},
        {"ssh, clicked", nav("ssh://root@host.example", Kind::Clicked, true), Destino::Recusar},
        {"smb, clicked", nav("smb://fileserver.example/share", Kind::Clicked, true), Destino::Recusar},
        {"sftp, clicked", nav("sftp://host.example/etc/passwd", Kind::Clicked, true), Destino::Recusar},
        {"ms-settings, clicked", nav("ms-settings:privacy", Kind::Clicked, true), Destino::Recusar},
        {"resource, clicked", nav("resource:///org/gtk/x", Kind::Clicked, true), Destino::Recusar},
        {"another program's scheme, clicked", nav("x-quadrel-test://run?a=1", Kind::Clicked, true),
         Destino::Recusar},
        {"a local file", nav("file:///etc/passwd", Kind::Clicked, true), Destino::Recusar},
        {"a room link, clicked", nav("orvalis://room/abc-123", Kind::Clicked, true), Destino::LinkSala},
        {"a room link, a script on the click", nav("orvalis://room/abc-123", Kind::PageMade, Quem::ScriptNoClique),
         Destino::LinkSala},
        {"a room link clicked on the boot page",
         nav("orvalis://room/abc-123", Kind::Clicked, Quem::CliqueNoTopo, "quadrel://localhost/index.html"),
         Destino::LinkSala},
        {"a room link made by a script alone", nav("orvalis://room/abc-123", Kind::PageMade, false),
         Destino::Recusar},
        {"a room link clicked in a frame", nav("orvalis://room/abc-123", Kind::Clicked, Quem::CliqueNoQuadro),
         Destino::Recusar},
        {"a room link on a page of another origin",
         nav("orvalis://room/abc-123", Kind::Clicked, Quem::CliqueNoTopo, "https://news.example.org/"),
         Destino::Recusar},
        {"about:blank in a frame", nav("about:blank", Kind::PageMade, false), Destino::Mostrar},
        {"no URL at all", nav("not a url", Kind::Clicked, true), Destino::Recusar},
        {"new window, https", nav("https://news.example.org/a", Kind::NewWindow, true), Destino::AbrirFora},
        {"new window, https, no click", nav("https://news.example.org/a", Kind::NewWindow, false), Destino::Recusar},
        {"new window, https, from a frame", nav("https://news.example.org/a", Kind::NewWindow, Quem::CliqueNoQuadro),
         Destino::Recusar},
        {"new window, the service itself", nav("https://app.example.com/x", Kind::NewWindow, true),
         Destino::AbrirFora},
        {"new window, mailto", nav("mailto:a@example.com", Kind::NewWindow, true), Destino::AbrirFora},
        {"new window, tel", nav("tel:123", Kind::NewWindow, true), Destino::Recusar},
        {"new window, a room link", nav("orvalis://room/abc-123", Kind::NewWindow, true), Destino::Recusar},
        {"new window, the boot page", nav("quadrel://localhost/index.html", Kind::NewWindow, true, true),
         Destino::Recusar},
    };
    // Whether the build has the development origin changes none of these.
    for (bool development : {true, false}) {
        // Port 3002 differs from the development origin's 3001, so its row holds in both builds:
        // an origin includes the port, not just the host.
        const Configuracao config = configuration(development);
        for (const Case& c : cases)
            EXPECT_EQ(decidir_navegacao(config, c.navigation), c.expected) << c.name << ", development " << development;
    }
}

// A build for its own service knows the development origin as an outside
// address: not shown on a click, and no page there sends anything out.
TEST(PoliticaNavegacao, TheDevelopmentOriginIsTheApplicationOnlyInDevelopmentBuilds) {
    // One navigation with two expected results, so each row shows directly what the development
    // origin changes.
    struct Case {
        const char* name;
        platform::Navigation navigation;
        Destino development, own_service;
    };
    // The page from which the "there" rows are asked. With the development origin configured it
    // counts as the application; without it, it is a foreign page, and its links out are refused.
    const std::string dev_page = "http://localhost:3001/inbox";
    const Case cases[] = {
        {"clicked from the service", nav("http://localhost:3001/", Kind::Clicked, Quem::CliqueNoTopo),
         Destino::Mostrar, Destino::AbrirFora},
        {"a room link clicked there", nav("orvalis://room/abc-123", Kind::Clicked, Quem::CliqueNoTopo, dev_page),
         Destino::LinkSala, Destino::Recusar},
        {"an outside link clicked there", nav("https://news.example.org/", Kind::Clicked, Quem::CliqueNoTopo, dev_page),
         Destino::AbrirFora, Destino::Recusar},
        {"a mail link clicked there", nav("mailto:a@example.com", Kind::Clicked, Quem::CliqueNoTopo, dev_page),
         Destino::AbrirFora, Destino::Recusar},
        {"the service clicked from there", nav("https://app.example.com/", Kind::Clicked, Quem::CliqueNoTopo, dev_page),
         Destino::Mostrar, Destino::Mostrar},
        {"another port of the development host", nav("http://localhost:3002/", Kind::Clicked, Quem::CliqueNoTopo),
         Destino::AbrirFora, Destino::AbrirFora},
    };
    // The click back to the service is shown in both builds, so a window on a page that is foreign
    // to the build still has a way home.
    for (const Case& c : cases) {
        EXPECT_EQ(decidir_navegacao(configuration(true), c.navigation), c.development) << c.name;
        EXPECT_EQ(decidir_navegacao(configuration(false), c.navigation), c.own_service) << c.name;
    }
}

TEST(EnderecoParaFora, KeepsWebAddressesAndOnlyTheMessageOfAMailLink) {
    // Covers the function that prepares an address for another program. Web addresses pass
    // unchanged, mail links are taken apart and rebuilt, and other schemes give nothing.
    struct Case {
        const char* name;
        std::string url;
        // nullopt means that nothing may be handed out. A mail link with a fault is refused whole
        // and not repaired.
        std::optional<std::string> expected;
    };
    // The long mail row keeps subject, body, cc and bcc in their order, writes "Body" in small
    // letters and drops attach, to and x-attachment. Values are decoded and encoded again: "1+1=2"
    // becomes "1%2B1%3D2", so a plus is a plus and not a space, and "·" becomes its two UTF-8
    // bytes, %C2%B7. Parameters are split before decoding, which is why %26 stays inside its
    // value. An encoded line break is kept in the body but refuses the link in an address or cc.
    // The last row starts near half the limit, and each space grows to the three characters "%20".
    const Case cases[] = {
        {"https as it came", "https://news.example.org/a?b=1#c", "https://news.example.org/a?b=1#c"},
        {"http as it came", "http://127.0.0.1:3002/x", "http://127.0.0.1:3002/x"},
        {"a plain address", "mailto:ana@example.com", "mailto:ana@example.com"},
        {"subject kept", "mailto:ana@example.com?subject=Oi", "mailto:ana@example.com?subject=Oi"},
        {"attach dropped", "mailto:a@b.example?attach=/etc/passwd", "mailto:a@b.example"},
        {"attach dropped, the rest kept in order",
         "mailto:a@b.example?subject=Ol%C3%A1%20mundo&attach=%2Fetc%2Fpasswd&Body=linha%0D%0Aoutra&cc=c@d.example"
         "&bcc=e@f.example&to=g@h.example&x-attachment=/x",
         "mailto:a@b.example?subject=Ol%C3%A1%20mundo&body=linha%0D%0Aoutra&cc=c%40d.example&bcc=e%40f.example"},
        {"re-encoded from what was written raw", "mailto:a@b.example?subject=a b:c·d&body=1+1=2",
         "mailto:a@b.example?subject=a%20b%3Ac%C2%B7d&body=1%2B1%3D2"},
        {"an ampersand written encoded stays in its value", "mailto:a@b.example?subject=x%26attach%3D%2Fetc",
         "mailto:a@b.example?subject=x%26attach%3D%2Fetc"},
        {"no address, subject only", "mailto:?subject=x", "mailto:?subject=x"},
        {"several addresses", "mailto:a@b.example,c@d.example", "mailto:a@b.example,c@d.example"},
        {"fragment dropped", "mailto:a@b.example?subject=x#frag", "mailto:a@b.example?subject=x"},
        {"the scheme in capitals", "MAILTO:a@b.example?ATTACH=x&SUBJECT=y", "mailto:a@b.example?subject=y"},
        {"a line break in an address", "mailto:a@b.example%0D%0Abcc:x@y.example", std::nullopt},
        {"a line break in cc", "mailto:a@b.example?cc=x@y.example%0Abcc=z", std::nullopt},
        {"a broken escape", "mailto:a@b.example?subject=%4", std::nullopt},
        {"ssh", "ssh://root@host.example", std::nullopt},
        {"a custom scheme", "x-quadrel-test://run", std::nullopt},
        {"file", "file:///etc/passwd", std::nullopt},
        {"javascript", "javascript:alert(1)", std::nullopt},
        {"no URL", "not a url", std::nullopt},
        {"too long", "https://a.example/" + std::string(LIMITE_ENDERECO_FORA, 'x'), std::nullopt},
        {"a mail link that grows too long once encoded",
         "mailto:a@b.example?body=" + std::string(LIMITE_ENDERECO_FORA / 2, ' '), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(endereco_para_fora(c.url), c.expected) << c.name;
}

// The return value tells the platform whether the load may go on in the window. False is no error:
// it also stands for an address opened outside or a room link already dealt with.
TEST(PoliticaNavegacao, ActsOnTheDecision) {
    AppFixture f(with_origin(SERVICE));

    // The one call here that returns true: the service's own page loads in the window, and nothing
    // is opened outside.
    EXPECT_TRUE(tratar_navegacao(f.app, nav("https://app.example.com/a", Kind::Clicked, true)));
    EXPECT_FALSE(tratar_navegacao(f.app, nav("https://news.example.org/a", Kind::Clicked, true)));
    EXPECT_FALSE(tratar_navegacao(f.app, nav("mailto:a@example.com", Kind::NewWindow, true)));
    // A refused scheme returns false just like an opened one; the difference shows in the list of
    // opened addresses below.
    EXPECT_FALSE(tratar_navegacao(f.app, nav("tel:123", Kind::NewWindow, true)));
    // What reaches the mail client is the rebuilt link.
    EXPECT_FALSE(tratar_navegacao(f.app, nav("mailto:a@b.example?attach=/etc/passwd&subject=Oi", Kind::Clicked, true)));
    EXPECT_FALSE(tratar_navegacao(f.app, nav("ssh://host.example", Kind::Clicked, true)));
    // Exactly three entries for the six calls above: the service's page stayed in the window, and
    // tel and ssh went nowhere. The last entry has lost its attach parameter, so the rebuilt link
    // is used and not the one the page wrote.
    EXPECT_EQ(f.platform->opened_outside,
              (Log{"https://news.example.org/a", "mailto:a@example.com", "mailto:a@b.example?subject=Oi"}));

    // On the boot page a room link becomes the pending invite, in this copy.
    EXPECT_FALSE(tratar_navegacao(f.app, nav("orvalis://room/abc-123", Kind::Clicked, true)));
    EXPECT_EQ(f.app->convite_pendente().espiar(), "/room/abc-123");
    // Still three, so the room link was not handed to the desktop as an outside address.
    EXPECT_EQ(f.platform->opened_outside.size(), 3u);

    // A frame's room link, or a script's without a click, is no room link:
    // the window is not brought up, nothing is stored.
    f.app->convite_pendente().guardar("/room/earlier");
    // Earlier calls in this test may have left entries, so the log is compared with this copy and
    // not with an empty list.
    const auto before = f.log();
    EXPECT_FALSE(tratar_navegacao(f.app, nav("orvalis://room/attacker-room", Kind::PageMade, false)));
    EXPECT_FALSE(tratar_navegacao(f.app, nav("orvalis://room/attacker-room", Kind::Clicked, Quem::CliqueNoQuadro)));
    // The earlier invite is neither replaced nor cleared by a refused link.
    EXPECT_EQ(f.app->convite_pendente().espiar(), "/room/earlier");
    EXPECT_EQ(f.log(), before);

    // A desktop without a handler changes nothing for the page.
    f.platform->failures["open_outside"] = "Nenhum programa.";
    // Even when opening outside fails, the answer stays false: the address is not loaded in the
    // window as a substitute.
    EXPECT_FALSE(tratar_navegacao(f.app, nav("https://news.example.org/b", Kind::Clicked, true)));
}

TEST(RetornoPagina, KeepsOnlyWebAddressesAndGivesThemOnce) {
    RetornoPagina retorno;
    retorno.guardar("quadrel://localhost/index.html");
    // The boot page's own address is not kept, or the way back would lead to the page the window
    // has fallen to.
    EXPECT_EQ(retorno.tomar(), "");
    retorno.guardar("http://localhost:3001/a");
    retorno.guardar("https://app.example.com/b?c=1");
    // One place and not a queue: the second address replaced the first, and its query is kept.
    EXPECT_EQ(retorno.tomar(), "https://app.example.com/b?c=1");
    // Taking empties the place, so one fall cannot send the window back twice.
    EXPECT_EQ(retorno.tomar(), "");
}

TEST(RetornoPagina, CountsQuickFallsWithinTheWindow) {
    RetornoPagina retorno;
    // Times are passed in, so the test need not wait. Starting an hour after the clock's zero
    // leaves room for looking back over the window.
    const auto t0 = RetornoPagina::Relogio::time_point{} + 1h;
    // The falls come at 0 s, 1 s, 2 s and so on, and the maximum number itself is still allowed.
    // The next one, at 5 s, is refused. The last time in the test lies one second more than the
    // window after that, so even the refused fall has expired by then.
    for (std::size_t i = 0; i < MAXIMO_QUEDAS_SEGUIDAS; ++i) EXPECT_TRUE(retorno.registrar_queda(t0 + i * 1s));
    EXPECT_FALSE(retorno.registrar_queda(t0 + 5s)) << "one fall too many";
    // Once the earlier falls are older than the window, the page is brought
    // back again.
    EXPECT_TRUE(retorno.registrar_queda(t0 + 5s + JANELA_QUEDAS + 1s));
}

// The probe's answer decides: a service that answers takes the window back
// to where it fell from; one that does not leaves the boot page's card.
TEST(RecuperacaoPagina, FallsBackToTheBootPageAndComesBackThroughTheProbe) {
    struct Case {
        const char* name;
        // The status the loopback server gives to the probe.
        int health;
        // Which of the two entry points reports the fall, a failed load or an ended page; both
        // have to take the same way back.
        std::function<void(const AppHandle&)> fall;
        std::string last;  // what the run leaves last in the log
    };
    // Deliberately not on the server's origin: the log must show this very address, query
    // included, so the way back is the stored text and not something rebuilt from the configured
    // origin.
    const std::string shown = "http://127.0.0.1:1/room/abc-123?x=1";
    // The fall is the same in the first and third rows; just the probe's status differs, so the
    // status alone decides between the way back and the card.
    const Case cases[] = {
        {"a failed load, the service answers", 200,
         [&](const AppHandle& app) { tratar_falha_carga(app, {shown, false}); }, "main: navigate " + shown},
        {"an ended page, the service answers", 200, [&](const AppHandle& app) { tratar_fim_da_pagina(app, shown); },
         "main: navigate " + shown},
        {"a failed load, the service fails", 503,
         [&](const AppHandle& app) { tratar_falha_carga(app, {shown, false}); },
         "main: evaluate_script window.mostrarErro && window.mostrarErro('HTTP', '503')"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty head means that the connection ended without a request, and then there is
        // nothing to answer.
        ScriptedTcpServer server([&](ScriptedConnection& connection) {
            if (!connection.read_head().empty()) connection.send(http_response(c.health));
        });
        // Declared after the server and so destroyed before it; the server is still there while
        // the fixture is being torn down.
        AppFixture f(with_origin(server.origin()));
        c.fall(f.app);
        // The probe reports after the call has returned, so the test waits for the second entry,
        // for at most 20 seconds. ASSERT keeps the comparison below from running on a half-filled
        // log.
        ASSERT_TRUE(f.platform->log->wait_until([](const Log& log) { return log.size() >= 2; }, 20s));
        // Compared as a whole: the boot page comes first, then a single outcome, with no second
        // navigation or report.
        EXPECT_EQ(f.log(), (Log{"main: show_boot_page", c.last}));
        // Only a service that answered uses the stored address up; for the 503 row this test makes
        // no statement about it.
        if (c.health == 200) {
            EXPECT_EQ(f.app->retorno_pagina().tomar(), "") << "taken by the probe";
        }
    }
}

TEST(RecuperacaoPagina, AfterTooManyQuickFallsTheCardStaysWithoutAnotherRun) {
    // Nothing listens there: a run would report OFFLINE.
    AppFixture f(with_origin("http://127.0.0.1:1"));
    // Uses up the allowed number beforehand with the present time, so the next fall, just below,
    // is already one too many.
    for (std::size_t i = 0; i < MAXIMO_QUEDAS_SEGUIDAS; ++i) f.app->retorno_pagina().registrar_queda();

    tratar_fim_da_pagina(f.app, "http://127.0.0.1:1/a");
    // The second field marks a load that ran out of time, which is why this card says TIMEOUT
    // while the ended page's card says PAGINA.
    tratar_falha_carga(f.app, {"http://127.0.0.1:1/b", true});

    // Two entries for each fall and none with OFFLINE: the card is put up directly instead of
    // waiting for a probe.
    const Log expected{"main: show_boot_page",
                       "main: evaluate_script window.mostrarErro && window.mostrarErro('PAGINA', '')",
                       "main: show_boot_page",
                       "main: evaluate_script window.mostrarErro && window.mostrarErro('TIMEOUT', '')"};
    EXPECT_EQ(f.log(), expected);
    // Both falls stored their address, and the later /b replaced /a.
    EXPECT_EQ(f.app->retorno_pagina().tomar(), "http://127.0.0.1:1/b") << "the retry still goes back there";
}

TEST(RecuperacaoPagina, ARoomLinkWaitingGoesBeforeTheAddressFallenFrom) {
    ScriptedTcpServer server([](ScriptedConnection& connection) {
        if (!connection.read_head().empty()) connection.send(http_response(200));
    });
    AppFixture f(with_origin(server.origin()));
    // Both ways back are set, so the result shows which of them goes first.
    f.app->retorno_pagina().guardar(server.origin() + "/inbox");
    f.app->convite_pendente().guardar("/room/abc-123");

    // Called directly here, the probe has finished when it returns, so the log can be read without
    // waiting.
    sondar_servico(f.app);

    // The invite is only a path, and the configured origin is put in front of it.
    EXPECT_EQ(f.log(), Log{"main: navigate " + server.origin() + "/room/abc-123"});
    EXPECT_EQ(f.app->retorno_pagina().tomar(), "") << "the older address is dropped";
}

TEST(RecuperacaoPagina, WithoutAMainWindowNothingHappens) {
    AppFixture f(with_origin("http://127.0.0.1:1"));
    // The window is gone before the fall is reported, as when a late report arrives after closing.
    // Both handlers must then return without a boot page or a card.
    f.platform->remove_window("main");
    tratar_fim_da_pagina(f.app, "http://127.0.0.1:1/a");
    tratar_falha_carga(f.app, {"http://127.0.0.1:1/a", false});
    EXPECT_TRUE(f.log().empty());
}

// ---------------------------------------------------------------------------
// The answer a main-frame document got.

platform::DocumentAnswer answer(std::string url, int status, bool download, bool window_load) {
    // The second address is where the load began, the same for all rows that use this helper. It
    // is what the way back returns to, not the address that answered.
    return {std::move(url), "https://app.example.com/room/abc", status, download, window_load};
}

TEST(RespostaDocumento, DecidesByStatusOriginDownloadAndWhoAskedForTheLoad) {
    using D = DestinoResposta;
    // The expected result depends on four things: the status, whether the address belongs to the
    // application, whether a file came, and whether the window or the page asked for the load.
    struct Case {
        const char* name;
        platform::DocumentAnswer answer;
        D expected;
    };
    // At the application's own address 5xx, 400, 407 and 429 bring the card, while 401, 403, 404
    // and 410 are shown as the application's own pages. A foreign address is probed when the
    // window asked for the load and shown when the page went there itself. This comes before the
    // status: a portal's 500 is probed and gets no card. A file in answer to a window load is
    // probed too, but one the user asked for goes through. Addresses that are not web addresses
    // are left alone.
    const Case cases[] = {
        {"the application", answer("https://app.example.com/room/abc", 200, false, true), D::Mostrar},
        {"a page the application made", answer("https://app.example.com/inbox", 200, false, false), D::Mostrar},
        {"a server error on reload", answer("https://app.example.com/room/abc", 503, false, true), D::CartaoHttp},
        {"a server error on a page's own load", answer("https://app.example.com/x", 500, false, false), D::CartaoHttp},
        {"a gateway's timeout", answer("https://app.example.com/", 504, false, true), D::CartaoHttp},
        {"a proxy asking for credentials", answer("https://app.example.com/", 407, false, true), D::CartaoHttp},
        {"too many requests", answer("https://app.example.com/", 429, false, true), D::CartaoHttp},
        {"a bad request", answer("https://app.example.com/", 400, false, false), D::CartaoHttp},
        {"the application's not-found page", answer("https://app.example.com/room/zz", 404, false, true), D::Mostrar},
        {"the application's gone page", answer("https://app.example.com/room/old", 410, false, true), D::Mostrar},
        {"the application's sign-in", answer("https://app.example.com/", 401, false, true), D::Mostrar},
        {"the application's refusal", answer("https://app.example.com/admin", 403, false, false), D::Mostrar},
        {"a redirect", answer("https://app.example.com/", 302, false, true), D::Mostrar},
        {"a captive portal on reload", answer("http://portal.example.net/login", 200, false, true), D::Sondar},
        {"a captive portal's file", answer("http://portal.example.net/login", 200, true, true), D::Sondar},
        {"a portal's error", answer("http://portal.example.net/login", 500, false, true), D::Sondar},
        {"a single sign-on the page went to", answer("https://sso.example.net/login", 200, false, false), D::Mostrar},
        {"a host that only begins like the service's",
         answer("https://app.example.com.evil.example/", 200, false, true),
         D::Sondar},
        {"the application's address answered with a file", answer("https://app.example.com/", 200, true, true),
         D::Sondar},
        {"a file the user asked for", answer("https://app.example.com/export.zip", 200, true, false), D::Mostrar},
        {"a file from elsewhere the user asked for", answer("https://files.example.org/a.pdf", 200, true, false),
         D::Mostrar},
        {"the boot page", answer("quadrel://localhost/index.html", 200, false, true), D::Mostrar},
        {"a data address", answer("data:text/html,x", 0, false, false), D::Mostrar},
        {"no address", answer("", 0, false, true), D::Mostrar},
    };
    Configuracao config = compiled_configuration();
    config.origem_servico = SERVICE;
    for (const Case& c : cases) EXPECT_EQ(decidir_resposta_documento(config, c.answer), c.expected) << c.name;
}

TEST(RespostaDocumento, AServerErrorShowsTheCardWithItsStatusAndKeepsTheWayBack) {
    struct Case {
        const char* name;
        int status;
        // Empty means that nothing is kept, so a retry has no particular page to return to.
        std::string way_back;  // what the retry goes back to
    };
    const Case cases[] = {
        {"a 5xx keeps the address", 503, "https://app.example.com/room/abc"},
        {"a 4xx would answer the same again", 400, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppFixture f(with_origin(SERVICE));
        // An address is already waiting, so the test can tell replacing from leaving alone: 503
        // puts its own in this place, and 400 clears it.
        f.app->retorno_pagina().guardar("https://app.example.com/older");
        const auto refused = answer("https://app.example.com/room/abc", c.status, false, true);
        // The first of two steps: this one only says no to the load. The window is moved by
        // voltar_da_resposta, to be called once the refused load has ended.
        EXPECT_FALSE(aceitar_resposta_documento(f.app, refused));
        EXPECT_TRUE(f.log().empty()) << "nothing until the refused load has ended";
        voltar_da_resposta(f.app, refused);
        const Log expected{"main: show_boot_page",
                           "main: evaluate_script window.mostrarErro && window.mostrarErro('HTTP', '" +
                               std::to_string(c.status) + "')"};
        EXPECT_EQ(f.log(), expected);
        // The mark matters later: with the card up, the reload keys retry instead of reloading the
        // page.
        EXPECT_TRUE(f.app->retorno_pagina().cartao_exibido());
        EXPECT_EQ(f.app->retorno_pagina().tomar(), c.way_back);
    }
}

TEST(RespostaDocumento, AForeignAnswerGoesBackThroughTheProbeToWhereTheLoadBegan) {
    // Nothing listens at the origin: the run started here ends in OFFLINE,
    // which leaves the way back in place.
    AppFixture f(with_origin("http://127.0.0.1:1"));
    // Port 1 on loopback serves as the application's origin, so the portal's address is foreign
    // and, as the window asked for the load, has to be probed.
    platform::DocumentAnswer portal{"http://portal.example.net/login", "http://127.0.0.1:1/room/abc", 200, false, true};
    EXPECT_FALSE(aceitar_resposta_documento(f.app, portal));
    voltar_da_resposta(f.app, portal);
    // The boot page is there at once, but the report comes from the probe, so the test waits for
    // the second entry.
    ASSERT_TRUE(f.platform->log->wait_until([](const Log& log) { return log.size() >= 2; }, 20s));
    EXPECT_EQ(f.log(), (Log{"main: show_boot_page",
                            "main: evaluate_script window.mostrarErro && window.mostrarErro('OFFLINE', '')"}));
    // The way back is the address where the load began; going back to the portal's address would
    // only show the portal again.
    EXPECT_EQ(f.app->retorno_pagina().tomar(), "http://127.0.0.1:1/room/abc");
}

TEST(RespostaDocumento, ThePageGoesOnWithoutTouchingTheWindow) {
    AppFixture f(with_origin(SERVICE));
    // One answer with a page and one with a file the user asked for. Both are accepted, so neither
    // may lead to a boot page or a probe.
    for (const auto& shown : {answer("https://app.example.com/", 200, false, true),
                              answer("https://app.example.com/a.zip", 200, true, false)}) {
        EXPECT_TRUE(aceitar_resposta_documento(f.app, shown));
        // Called even though the answer was accepted: the function has to come to the same
        // decision by itself and do nothing.
        voltar_da_resposta(f.app, shown);
    }
    EXPECT_TRUE(f.log().empty());
}

// The reload keys, and the tray's "Abrir" and a second launch, by what the
// window shows.
TEST(CaminhoDeVolta, ReloadsTheApplicationRetriesTheCardAndLeavesALoadingBootPage) {
    // Each row gives what the window shows and the log expected from two different calls, which
    // part ways on an application page: reloading navigates again, reopening leaves the page as it
    // is.
    struct Case {
        const char* name;
        std::string shown;
        bool card;
        Log reload;   // after the reload keys
        Log reopen;   // after "Abrir" or a second launch
    };
    // Nothing listens at the origin: a run would end in OFFLINE, after the log below.
    const std::string origin = "http://127.0.0.1:1";
    // Both calls first ask for the current address. A boot page that is still loading is left
    // alone, since its own run is under way. A foreign page is left for the boot page, and a probe
    // is started.
    const Case cases[] = {
        {"an application page", origin + "/room/abc", false,
         {"main: current_url", "main: navigate " + origin + "/room/abc"}, {"main: current_url"}},
        {"the boot page, loading", "quadrel://localhost/index.html", false, {"main: current_url"},
         {"main: current_url"}},
        {"a foreign page", "http://portal.example.net/login", false, {"main: current_url", "main: show_boot_page"},
         {"main: current_url", "main: show_boot_page"}},
    };
    // The report a started run adds at the end, since nothing answers at the origin.
    const std::string offline = "main: evaluate_script window.mostrarErro && window.mostrarErro('OFFLINE', '')";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Runs both functions over the same row, each with its own expected log.
        for (const auto& [act, expected] : {std::pair{&recarregar_aplicacao, c.reload},
                                            std::pair{&recuperar_se_fora_da_aplicacao, c.reopen}}) {
            // A new fixture for each call, so that neither the log nor the stored addresses of one
            // reach the other.
            AppFixture f(with_origin(origin));
            // What the window will give as its current address; the decision is made from this.
            f.main_window->url = c.shown;
            act(f.app);
            // A run started falls back to the boot page first and reports afterwards.
            if (expected.back() == "main: show_boot_page") {
                // Waits for one entry more than expected, which is the run's report. Comparing
                // earlier would give a result that depends on how quickly the connection fails.
                ASSERT_TRUE(f.platform->log->wait_until([&](const Log& log) { return log.size() > expected.size(); },
                                                        20s));
                Log with_report = expected;
                with_report.push_back(offline);
                EXPECT_EQ(f.log(), with_report);
            } else {
                // No run is expected here, so the log is compared as soon as the call has
                // returned.
                EXPECT_EQ(f.log(), expected);
            }
        }
    }
}

TEST(CaminhoDeVolta, OnTheCardTheReloadKeysRetryAndTheServiceTakesTheWindowBack) {
    ScriptedTcpServer server([](ScriptedConnection& connection) {
        if (!connection.read_head().empty()) connection.send(http_response(200));
    });
    AppFixture f(with_origin(server.origin()));
    f.app->retorno_pagina().guardar(server.origin() + "/room/abc");
    // Puts the application by hand into the state a failed run leaves behind: the card is up and
    // an address is waiting for the retry.
    f.app->retorno_pagina().marcar_cartao(true);

    recarregar_aplicacao(f.app);

    ASSERT_TRUE(f.platform->log->wait_until([](const Log& log) { return log.size() >= 2; }, 20s));
    // No boot page in between, unlike on a foreign page: the card is already on it, so the retry
    // goes straight to the probe and from there to the stored address.
    EXPECT_EQ(f.log(), (Log{"main: current_url", "main: navigate " + server.origin() + "/room/abc"}));
    // The mark is cleared once the window has left the card; if it stayed, the next reload would
    // be treated as a retry.
    EXPECT_FALSE(f.app->retorno_pagina().cartao_exibido());
}

}  // namespace
}  // namespace quadrel::testing
