// Room links: which launch arguments carry one, which texts are room links,
// and where a valid one goes: straight to the page when the main window
// shows the web application, otherwise into the pending invite.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/setup.h"
#include "deeplink/reconhecer_link.h"
#include "deeplink/tratar_link.h"
#include "support/app_fixture.h"

namespace quadrel::testing {
namespace {

using Log = std::vector<std::string>;
using namespace std::string_literals;

const std::string PROGRAMA = "/usr/bin/orvalis-quadrel";
const std::string ORIGEM = "http://localhost:3001";
const std::string BOOT_PAGE = "quadrel://localhost/index.html";
const Log MOSTRAR = {"main: unminimize", "main: show", "main: focus"};

std::string gancho(const std::string& caminho) {
    return "main: evaluate_script window.OrvalisDesktop && window.OrvalisDesktop.abrirLink(\"" + caminho + "\")";
}

Log concat(std::initializer_list<Log> partes) {
    Log todos;
    for (const auto& parte : partes) todos.insert(todos.end(), parte.begin(), parte.end());
    return todos;
}

// The compiled-in configuration with the service origin these tests name,
// so that a build for another origin runs the same cases.
struct LinkFixture {
    explicit LinkFixture(std::vector<std::string> args = {PROGRAMA}, std::string origem = ORIGEM,
                         std::shared_ptr<RecordingPlatform> plataforma = std::make_shared<RecordingPlatform>())
        : platform(std::move(plataforma)) {
        main_window = platform->add_window("main");
        Configuracao config = compiled_configuration();
        config.origem_servico = std::move(origem);
        app = std::make_shared<Aplicacao>(platform, std::move(config), std::move(args));
    }

    Log log() { return platform->log->snapshot(); }
    std::optional<std::string> pendente() { return app->convite_pendente().espiar(); }

    std::shared_ptr<RecordingPlatform> platform;
    std::shared_ptr<RecordingWindow> main_window;
    AppHandle app;
};

std::string shown(std::string_view text) {
    if (text.size() > 80) return std::string(text.substr(0, 60)) + "... (" + std::to_string(text.size()) + " bytes)";
    std::string out;
    for (unsigned char c : text) {
        if (c < 0x20 || c >= 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

// --- Which texts are room links ---------------------------------------------

TEST(TratarLink, OnlyValidRoomLinksBecomeARoomPath) {
    const std::string id64(64, 'a');
    struct Case {
        std::string link;
        std::optional<std::string> caminho;
    };
    const Case cases[] = {
        {"orvalis://room/abc-123", "/room/abc-123"},
        {"orvalis://room/abc-123/?x=1#y", "/room/abc-123"},
        {"orvalis://room/abc?x=1/2", "/room/abc"},
        {"orvalis://room/abc#room/zzz", "/room/abc"},
        {"orvalis://room/abc///", "/room/abc"},
        {"orvalis://room/abc?", "/room/abc"},
        {"orvalis://room/a-0", "/room/a-0"},
        {"orvalis://room/---", "/room/---"},
        {"orvalis://room/" + id64, "/room/" + id64},
        {"orvalis://room/" + id64 + "/", "/room/" + id64},
        // Too short or too long, trailing slashes not counted.
        {"orvalis://room/ab", std::nullopt},
        {"orvalis://room/ab/", std::nullopt},
        {"orvalis://room/" + id64 + "a", std::nullopt},
        {"orvalis://room/", std::nullopt},
        {"orvalis://room///", std::nullopt},
        {"orvalis://room/?id=abc", std::nullopt},
        // Characters outside a-z 0-9 "-", nothing decoded.
        {"orvalis://room/ABC", std::nullopt},
        {"orvalis://room/abC", std::nullopt},
        {"orvalis://room/a_b", std::nullopt},
        {"orvalis://room/a.b", std::nullopt},
        {"orvalis://room/abc/def", std::nullopt},
        {"orvalis://room//abc", std::nullopt},
        {"orvalis://room/abc%2D1", std::nullopt},
        {"orvalis://room/%61bc", std::nullopt},
        {"orvalis://room/abc def", std::nullopt},
        {"orvalis://room/abc\n", std::nullopt},
        {"orvalis://room/abc\0def"s, std::nullopt},
        {"orvalis://room/abc\0"s, std::nullopt},
        {"orvalis://room/abc\xff", std::nullopt},
        {"orvalis://room/ab\xc3", std::nullopt},
        {"orvalis://room/ab\xc3\xa7", std::nullopt},  // a valid "ç" is still not allowed
        {"orvalis://room/" + std::string(1 << 20, 'a'), std::nullopt},
        // Route and prefix, case-sensitive and exact.
        {"orvalis://sala/abc", std::nullopt},
        {"orvalis://ROOM/abc", std::nullopt},
        {"orvalis://Room/abc", std::nullopt},
        {"orvalis://rooms/abc", std::nullopt},
        {"orvalis://room", std::nullopt},
        {"orvalis:/room/abc", std::nullopt},
        {"orvalis:room/abc", std::nullopt},
        {"ORVALIS://room/abc", std::nullopt},  // recognition lowers the scheme before this
        {" orvalis://room/abc", std::nullopt},
        {"xorvalis://room/abc", std::nullopt},
        {"https://room/abc", std::nullopt},
        {"http://localhost:3001/room/abc", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        LinkFixture f;
        tratar_link(f.app, c.link);
        if (c.caminho) {
            EXPECT_EQ(f.pendente(), c.caminho) << shown(c.link);
            EXPECT_EQ(f.log(), concat({MOSTRAR, {"main: current_url"}})) << shown(c.link);
        } else {
            EXPECT_EQ(f.pendente(), std::nullopt) << shown(c.link);
            EXPECT_EQ(f.log(), Log{}) << "an invalid link touches no window: " << shown(c.link);
        }
    }
}

TEST(TratarLink, AnInvalidLinkLeavesThePendingInviteAlone) {
    LinkFixture f;
    f.app->convite_pendente().guardar("/room/older");
    tratar_link(f.app, "orvalis://room/ab");
    EXPECT_EQ(f.pendente(), "/room/older");
    EXPECT_EQ(f.log(), Log{});
}

// --- Where a valid link goes ------------------------------------------------

TEST(TratarLink, WhileTheBootPageShowsTheWindowComesUpAndTheRoomWaits) {
    LinkFixture f;
    ASSERT_EQ(f.main_window->url, BOOT_PAGE);
    tratar_link(f.app, "orvalis://room/abc-123");
    EXPECT_EQ(f.log(), concat({MOSTRAR, {"main: current_url"}}));
    EXPECT_EQ(f.pendente(), "/room/abc-123");
}

TEST(TratarLink, OnlyThePageAtTheServiceOriginGetsTheRoomDirectly) {
    struct Case {
        std::string origem;
        std::string endereco;
        bool direto;
    };
    const Case cases[] = {
        {ORIGEM, "http://localhost:3001", true},
        {ORIGEM, "http://localhost:3001/", true},
        {ORIGEM, "http://localhost:3001/room/old?x=1#y", true},
        {ORIGEM, "http://LocalHost:3001/app", true},
        {ORIGEM, "http://user@localhost:3001/", true},
        // Addresses whose text begins like the origin's but are elsewhere.
        {ORIGEM, "http://localhost:3001.evil.example/", false},
        {ORIGEM, "http://localhost:30011/", false},
        {ORIGEM, "http://localhost:3001@evil.example/", false},
        {ORIGEM, "http://localhost:3002/", false},
        {ORIGEM, "http://localhost/", false},
        {ORIGEM, "https://localhost:3001/", false},
        {ORIGEM, "http://127.0.0.1:3001/", false},
        {ORIGEM, "http://evil.example/?u=http://localhost:3001", false},
        {ORIGEM, BOOT_PAGE, false},
        {ORIGEM, "about:blank", false},
        {ORIGEM, "", false},
        {ORIGEM, "localhost:3001/", false},
        // A default port, written or not, is the same origin.
        {"https://quadrel.example", "https://quadrel.example:443/sala", true},
        {"https://quadrel.example", "https://QUADREL.example/", true},
        {"https://quadrel.example", "https://quadrel.example:8443/", false},
        {"https://quadrel.example", "http://quadrel.example/", false},
        {"https://quadrel.example", "https://quadrel.example.evil/", false},
    };
    for (const auto& c : cases) {
        LinkFixture f({PROGRAMA}, c.origem);
        f.main_window->url = c.endereco;
        tratar_link(f.app, "orvalis://room/abc-123");
        std::string where = c.origem + " at " + c.endereco;
        if (c.direto) {
            EXPECT_EQ(f.log(), concat({MOSTRAR, {"main: current_url", gancho("/room/abc-123")}})) << where;
            EXPECT_EQ(f.pendente(), std::nullopt) << where;
        } else {
            EXPECT_EQ(f.log(), concat({MOSTRAR, {"main: current_url"}})) << where;
            EXPECT_EQ(f.pendente(), "/room/abc-123") << where;
        }
    }
}

TEST(TratarLink, ADirectDeliveryLeavesAnOlderPendingInviteInPlace) {
    LinkFixture f;
    f.app->convite_pendente().guardar("/room/older");
    f.main_window->url = ORIGEM + "/";
    tratar_link(f.app, "orvalis://room/newer");
    EXPECT_EQ(f.pendente(), "/room/older");
    EXPECT_EQ(f.log().back(), gancho("/room/newer"));
}

TEST(TratarLink, AFailedHookEvaluationStoresNothing) {
    LinkFixture f;
    f.main_window->url = ORIGEM + "/";
    f.main_window->failures = {{"evaluate_script", "refused"}};
    tratar_link(f.app, "orvalis://room/abc-123");
    EXPECT_EQ(f.log(), concat({MOSTRAR, {"main: current_url", gancho("/room/abc-123")}}));
    EXPECT_EQ(f.pendente(), std::nullopt);
}

TEST(TratarLink, AnUnreadableAddressKeepsTheRoomPending) {
    LinkFixture f;
    f.main_window->url = ORIGEM + "/";
    f.main_window->failures = {{"current_url", "the web view is gone"}};
    tratar_link(f.app, "orvalis://room/abc-123");
    EXPECT_EQ(f.log(), concat({MOSTRAR, {"main: current_url"}}));
    EXPECT_EQ(f.pendente(), "/room/abc-123");
}

TEST(TratarLink, WithoutAMainWindowTheRoomIsKeptForLater) {
    LinkFixture f;
    f.platform->remove_window("main");
    tratar_link(f.app, "orvalis://room/abc-123");
    EXPECT_EQ(f.log(), Log{});
    EXPECT_EQ(f.pendente(), "/room/abc-123");
}

// Finds the main window a given number of times, then no more: the window
// closing between tratar_link's two lookups.
class PlatformLosingTheWindow : public RecordingPlatform {
public:
    explicit PlatformLosingTheWindow(int lookups) : lookups_left_(lookups) {}
    std::shared_ptr<platform::Window> find_window(std::string_view label) override {
        if (lookups_left_ == 0) return nullptr;
        --lookups_left_;
        return RecordingPlatform::find_window(label);
    }

private:
    int lookups_left_;
};

TEST(TratarLink, AWindowGoneBeforeTheHookDropsTheLink) {
    // One lookup brings the window up, one reads its address; the third,
    // for the hook, finds nothing.
    LinkFixture f({PROGRAMA}, ORIGEM, std::make_shared<PlatformLosingTheWindow>(2));
    f.main_window->url = ORIGEM + "/";
    tratar_link(f.app, "orvalis://room/abc-123");
    EXPECT_EQ(f.log(), concat({MOSTRAR, {"main: current_url"}}));
    EXPECT_EQ(f.pendente(), std::nullopt);
}

TEST(TratarLink, OfTwoLinksWhileTheBootPageShowsOnlyTheSecondWaits) {
    LinkFixture f;
    tratar_link(f.app, "orvalis://room/first");
    tratar_link(f.app, "orvalis://room/second");
    EXPECT_EQ(f.pendente(), "/room/second");
    EXPECT_EQ(f.app->convite_pendente().tomar(), "/room/second");
    EXPECT_EQ(f.app->convite_pendente().tomar(), "");
}

// --- Which launch arguments carry a link ------------------------------------

TEST(ReconhecerLink, OnlyASingleArgumentOfAConfiguredSchemeIsALink) {
    const std::vector<std::string> orvalis = {"orvalis"};
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> esquemas;
        std::optional<std::string> link;
    };
    const Case cases[] = {
        {{PROGRAMA, "orvalis://room/abc"}, orvalis, "orvalis://room/abc"},
        {{PROGRAMA, "ORVALIS://room/abc"}, orvalis, "orvalis://room/abc"},
        // Only the scheme is lowered; the rest stays as written.
        {{PROGRAMA, "OrVaLiS://ROOM/Abc?Q=1#F"}, orvalis, "orvalis://ROOM/Abc?Q=1#F"},
        {{PROGRAMA, "orvalis://room/abc"}, {"ORVALIS"}, "orvalis://room/abc"},
        {{PROGRAMA, "orvalis://room/abc"}, {"web+x", "orvalis"}, "orvalis://room/abc"},
        // Absolute in the URL sense, whether or not it is a room link.
        {{PROGRAMA, "orvalis:room/abc"}, orvalis, "orvalis:room/abc"},
        {{PROGRAMA}, orvalis, std::nullopt},
        {{"orvalis://room/abc"}, orvalis, std::nullopt},  // that is the program path
        {{}, orvalis, std::nullopt},
        {{PROGRAMA, "--minimized", "orvalis://room/abc"}, orvalis, std::nullopt},
        {{PROGRAMA, "orvalis://room/abc", "--minimized"}, orvalis, std::nullopt},
        {{PROGRAMA, "orvalis://room/abc", "orvalis://room/def"}, orvalis, std::nullopt},
        {{PROGRAMA, "--minimized"}, orvalis, std::nullopt},
        {{PROGRAMA, "https://example.com/room/abc"}, orvalis, std::nullopt},
        {{PROGRAMA, "orvalis-x://room/abc"}, orvalis, std::nullopt},
        {{PROGRAMA, "room/abc"}, orvalis, std::nullopt},
        {{PROGRAMA, "/tmp/orvalis://room/abc"}, orvalis, std::nullopt},
        {{PROGRAMA, ""}, orvalis, std::nullopt},
        {{PROGRAMA, "orvalis://room/abc\0x"s}, orvalis, std::nullopt},
        {{PROGRAMA, "orvalis://room/abc"}, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        std::string args;
        for (const auto& a : c.args) args += "[" + shown(a) + "]";
        EXPECT_EQ(reconhecer_link(c.args, c.esquemas), c.link) << args;
    }
}

TEST(ReconhecerLink, ASchemeInCapitalsStillOpensTheRoom) {
    LinkFixture f;
    auto link = reconhecer_link({PROGRAMA, "ORVALIS://room/abc"}, f.app->configuracao().esquemas_link);
    ASSERT_TRUE(link);
    tratar_link(f.app, *link);
    EXPECT_EQ(f.pendente(), "/room/abc");
}

// --- Start-up and second launch ---------------------------------------------

std::ptrdiff_t position(const Log& log, const std::string& entry) {
    auto it = std::find(log.begin(), log.end(), entry);
    return it == log.end() ? -1 : it - log.begin();
}

// What the update task found pending when setup started it.
std::optional<std::string> pendente_ao_iniciar_tarefa;
void tarefa_que_observa(const AppHandle& app) { pendente_ao_iniciar_tarefa = app->convite_pendente().espiar(); }

TEST(SetupLinks, TheLaunchLinkIsPendingBeforeTheUpdateTaskStartsAndTheSchemesAreRegistered) {
    // The task ends with the probe, which takes the pending room: a room
    // routed after it started could miss the navigation.
    LinkFixture f({PROGRAMA, "orvalis://room/abc-123"});
    pendente_ao_iniciar_tarefa.reset();
    executar_setup(f.app, tarefa_que_observa);
    EXPECT_EQ(pendente_ao_iniciar_tarefa, "/room/abc-123");
    EXPECT_EQ(f.pendente(), "/room/abc-123");
    EXPECT_EQ(f.platform->registered_schemes, (std::vector<std::string>{"orvalis"}));
}

TEST(SetupLinks, AFailedRegistrationIsReportedAndDoesNotStopTheLaunchLink) {
    LinkFixture f({PROGRAMA, "orvalis://room/abc-123"});
    std::vector<std::string> linhas;
    f.app->redirecionar_erros([&](std::string_view linha) { linhas.emplace_back(linha); });
    f.platform->failures = {{"register_url_schemes", "read-only home"}};
    executar_setup(f.app, sem_tarefa_de_fundo);
    EXPECT_EQ(f.pendente(), "/room/abc-123");
    EXPECT_EQ(linhas, std::vector<std::string>{"registro de links indisponível: read-only home"});
}

TEST(SetupLinks, WithoutALaunchLinkOnlyTheRegistrationHappens) {
    struct Case {
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {{PROGRAMA}},
        {{PROGRAMA, "--minimized", "orvalis://room/abc-123"}},
        {{PROGRAMA, "orvalis://room/ab"}},
        {{PROGRAMA, "https://example.com/"}},
    };
    for (const auto& c : cases) {
        LinkFixture f(c.args);
        executar_setup(f.app, sem_tarefa_de_fundo);
        Log log = f.log();
        EXPECT_GE(position(log, "register_url_schemes"), 0) << c.args.back();
        EXPECT_EQ(position(log, "main: current_url"), -1) << c.args.back();
        EXPECT_EQ(f.pendente(), std::nullopt) << c.args.back();
    }
}

TEST(SegundaInstanciaLinks, TheLinkIsRoutedBeforeTheWindowIsBroughtUp) {
    LinkFixture f;
    tratar_segunda_instancia(f.app, {PROGRAMA, "orvalis://room/abc-123"}, "/home/u");
    // The boot page at its loading line: the run in progress takes the room.
    EXPECT_EQ(f.log(), concat({MOSTRAR, {"main: current_url"}, MOSTRAR, {"main: current_url"}}));
    EXPECT_EQ(f.pendente(), "/room/abc-123");
}

TEST(SegundaInstanciaLinks, AtTheServiceOriginTheHookRunsBeforeTheWindowIsBroughtUp) {
    LinkFixture f;
    f.main_window->url = ORIGEM + "/room/old";
    tratar_segunda_instancia(f.app, {PROGRAMA, "ORVALIS://room/abc-123/"}, "/home/u");
    EXPECT_EQ(f.log(),
              concat({MOSTRAR, {"main: current_url", gancho("/room/abc-123")}, MOSTRAR, {"main: current_url"}}));
    EXPECT_EQ(f.pendente(), std::nullopt);
}

TEST(SegundaInstanciaLinks, MinimizedAndALinkIsNoLinkButStillBringsTheWindowUp) {
    LinkFixture f;
    tratar_segunda_instancia(f.app, {PROGRAMA, "--minimized", "orvalis://room/abc-123"}, "/home/u");
    EXPECT_EQ(f.log(), concat({MOSTRAR, {"main: current_url"}}));
    EXPECT_EQ(f.pendente(), std::nullopt);
    EXPECT_TRUE(f.platform->registered_schemes.empty()) << "registration belongs to start-up only";
}

}  // namespace
}  // namespace quadrel::testing
