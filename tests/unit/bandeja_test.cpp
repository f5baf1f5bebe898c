// The tray: what criar_bandeja asks the platform for, and what its menu and
// click handlers do, against the recording platform.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/setup.h"
#include "support/app_fixture.h"
#include "support/system.h"
#include "tray/bandeja.h"

namespace quadrel::testing {
namespace {

using platform::TrayEvent;
using platform::TrayMenuItem;
using Log = std::vector<std::string>;

// criar_bandeja's outcome, which the recording platform gives at once
// unless it holds it.
Status criar(const AppHandle& app) {
    // The callback writes into this local by reference, so criar only suits a platform that
    // answers before criar_bandeja returns. When no answer has come by then, fim is still empty
    // and the caller gets an error instead of a dereferenced empty optional.
    std::optional<Status> fim;
    criar_bandeja(app, [&fim](Status s) { fim = std::move(s); });
    if (!fim) return Erro{"a bandeja não respondeu"};
    return *fim;
}

// The recording platform, with start-at-login queries that can fail one
// call at a time, and a record of whether SAINDO was set when exit came.
class TrayPlatform : public RecordingPlatform {
public:
    // Front to back, one entry per query: an error text, or nullopt to answer.
    std::deque<std::optional<std::string>> query_failures;
    // Weak, so that looking at SAINDO during exit never extends the application's life.
    std::weak_ptr<Aplicacao> app;
    // Stays nullopt until exit runs while the application is still alive, so comparing it with
    // true also fails when exit was never asked for.
    std::optional<bool> saindo_at_exit;

    // Each call uses up one queue entry. With {fail, answer} the first query fails and the second
    // goes on to the recording platform, as do all calls once the queue is empty; there
    // failures["autostart_query"] can still make them fail.
    Result<bool> autostart_enabled() override {
        if (!query_failures.empty()) {
            std::optional<std::string> failure = query_failures.front();
            query_failures.pop_front();
            if (failure) {
                // This path skips the base class, so the query is logged here; otherwise the
                // expected logs would lack the failed queries.
                log->add("autostart_query");
                return Erro{*failure};
            }
        }
        return RecordingPlatform::autostart_enabled();
    }

    void exit(int code) override {
        // Read before the base class records the exit, so the value is the one SAINDO had when the
        // request arrived.
        if (auto a = app.lock()) saindo_at_exit = a->SAINDO.load();
        RecordingPlatform::exit(code);
    }
};

struct TrayFixture {
    TrayFixture() {
        // The platform comes first because the application is built on it, and its pointer back to
        // the application is filled in last, once there is something to point to.
        platform = std::make_shared<TrayPlatform>();
        main_window = platform->add_window("main");
        app = std::make_shared<Aplicacao>(platform, compiled_configuration(),
                                          std::vector<std::string>{"/usr/bin/orvalis-quadrel", "--minimized"});
        // The lambda holds this, so the fixture has to stay where it was built. Each line is
        // copied into a string, because a string_view does not own its text.
        app->redirecionar_erros([this](std::string_view line) { stderr_lines.emplace_back(line); });
        platform->app = app;
    }

    // Creates the tray and forgets what that logged.
    void create() {
        // A failed ASSERT leaves only create(), not the test that called it. Clearing the log at
        // the end drops the query and the creation, so the tests can compare the whole log with
        // what their own action caused.
        Status s = criar(app);
        ASSERT_TRUE(s.ok()) << s.mensagem();
        ASSERT_TRUE(platform->tray);
        platform->log->clear();
    }

    // Calls the handler that criar_bandeja gave the platform, so the tray must have been created
    // first.
    void choose(const std::string& item) { platform->tray_handlers.on_menu(item); }

    // Tells "no mark set" (nullopt) from "set to unchecked" (false). The state the item was
    // created with is not looked up here but in initial_mark.
    std::optional<bool> mark() {
        auto it = platform->tray->checked.find("iniciar");
        if (it == platform->tray->checked.end()) return std::nullopt;
        return it->second;
    }
    // Index 2 is the check item: "abrir" is 0 and the first separator is 1. The menu order test
    // pins that position.
    bool initial_mark() const { return platform->tray_spec->menu.at(2).checked; }

    std::shared_ptr<TrayPlatform> platform;
    std::shared_ptr<RecordingWindow> main_window;
    AppHandle app;
    std::vector<std::string> stderr_lines;
};

TEST(CriarBandeja, AsksForTheIconWithItsMenuInOrder) {
    TrayFixture f;
    ASSERT_TRUE(criar(f.app).ok());
    ASSERT_TRUE(f.platform->tray_spec);
    const platform::TraySpec& asked = *f.platform->tray_spec;

    EXPECT_EQ(asked.id, "principal");
    EXPECT_EQ(asked.tooltip, "Quadrel");
    EXPECT_FALSE(asked.menu_on_left_click);
    EXPECT_TRUE(asked.with_icon);

    struct Expected {
        TrayMenuItem::Kind kind;
        std::string id;
        std::string text;
    };
    const std::vector<Expected> expected = {
        {TrayMenuItem::Kind::Plain, "abrir", "Abrir o Quadrel"},
        {TrayMenuItem::Kind::Separator, "", ""},
        // Windows by its name, as its users know the setting; elsewhere the
        // desktop session, whatever it is called.
        {TrayMenuItem::Kind::Check, "iniciar",
         std::string(system_name()) == "windows" ? "Iniciar com o Windows" : "Iniciar com o sistema"},
        {TrayMenuItem::Kind::Separator, "", ""},
        {TrayMenuItem::Kind::Plain, "sair", "Sair"},
    };
    // Fatal on a mismatch, because the loop below indexes both vectors with the same i.
    ASSERT_EQ(asked.menu.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("position " + std::to_string(i + 1));
        EXPECT_EQ(asked.menu[i].kind, expected[i].kind);
        EXPECT_EQ(asked.menu[i].id, expected[i].id);
        EXPECT_EQ(asked.menu[i].text, expected[i].text);
        // The check item is left out because its mark depends on the start-at-login query, which
        // has a test of its own.
        if (asked.menu[i].kind != TrayMenuItem::Kind::Check) {
            EXPECT_FALSE(asked.menu[i].checked);
        }
    }
    // Creating the tray shows nothing and quits nothing.
    EXPECT_EQ(f.platform->log->snapshot(), (Log{"autostart_query", "create_tray"}));
    EXPECT_TRUE(f.stderr_lines.empty());
}

TEST(CriarBandeja, TheCheckItemStartsFromTheStartAtLoginQuery) {
    struct Case {
        const char* name;
        bool present;
        bool query_fails;
        bool checked;
    };
    // The third row is the telling one: the registration exists, yet the item starts unchecked
    // because a failed query counts as "not registered".
    const Case cases[] = {
        {"registration present", true, false, true},
        {"registration absent", false, false, false},
        {"query fails while present", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrayFixture f;
        // Set before criar, since the query runs while the tray is being created.
        f.platform->autostart = c.present;
        if (c.query_fails) f.platform->failures["autostart_query"] = "Permission denied";
        Status s = criar(f.app);
        EXPECT_TRUE(s.ok()) << "a failed query is no error of criar_bandeja: " << s.mensagem();
        ASSERT_TRUE(f.platform->tray_spec);
        EXPECT_EQ(f.initial_mark(), c.checked);
        // The query only reads: it never changes the registration.
        EXPECT_EQ(f.platform->autostart, c.present);
    }
}

TEST(CriarBandeja, ReturnsThePlatformsErrorWhenTheIconCannotBeCreated) {
    TrayFixture f;
    f.platform->failures["create_tray"] = "nenhuma área de notificação na sessão";
    Status s = criar(f.app);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.mensagem(), "nenhuma área de notificação na sessão");
    // Reporting it is the setup hook's business, not this step's.
    EXPECT_TRUE(f.stderr_lines.empty());
    // exit_code is an optional, so this means that no exit was requested at all; a request with
    // code 0 would fail here too.
    EXPECT_FALSE(f.platform->exit_code);
}

TEST(CriarBandeja, TheHandlersKeepNeitherTheIconNorTheApplicationAlive) {
    TrayFixture f;
    f.create();
    // Only the platform holds the icon.
    EXPECT_EQ(f.platform->tray.use_count(), 1);

    // Watches the application without owning it, so expired() turns true as soon as the last
    // strong reference is gone.
    std::weak_ptr<Aplicacao> app = f.app;
    // Drops the fixture's own reference. If a stored handler had captured an AppHandle, the
    // application would survive this and the check below would fail.
    f.app.reset();
    f.platform->app.reset();
    EXPECT_TRUE(app.expired()) << "the platform's handlers keep the application alive";
    // Events after the application is gone reach nothing.
    f.platform->tray_handlers.on_menu("abrir");
    // A left release is the one click that normally brings the window up, so the empty log shows
    // that the handler noticed the application was gone.
    f.platform->tray_handlers.on_event({TrayEvent::Kind::Click, TrayEvent::Button::Left, TrayEvent::State::Released});
    EXPECT_TRUE(f.platform->log->snapshot().empty());
}

TEST(MenuBandeja, IniciarSetsTheMarkFromWhatIsThereAfterwards) {
    // The registration and the mark have separate expectations because they can part: when the
    // second query fails after a successful enable, the entry exists but the item is unchecked.
    struct Case {
        const char* name;
        bool present_before;
        std::optional<bool> mark_before;  // a mark already set by an earlier choice
        std::vector<std::string> failing;
        std::deque<std::optional<std::string>> query_failures;
        bool present_after;
        bool mark_after;
        Log operations;
    };
    const std::optional<std::string> answer;
    const std::optional<std::string> fail = "Input/output error";
    // Each choice runs query, change, query, mark. Take "first query fails": the entry is present,
    // but the failed query counts as absent, so enable is called rather than disable; the entry
    // remains, the second query answers true and the mark becomes true. The stale rows show that
    // the old mark plays no part in choosing between enable and disable.
    const Case cases[] = {
        {"absent: enabled and checked", false, std::nullopt, {}, {}, true, true,
         {"autostart_query", "enable_autostart", "autostart_query", "tray set_checked iniciar true"}},
        {"present: disabled and unchecked", true, std::nullopt, {}, {}, false, false,
         {"autostart_query", "disable_autostart", "autostart_query", "tray set_checked iniciar false"}},
        {"first query fails: enabled, mark from the second", true, std::nullopt, {}, {fail, answer}, true, true,
         {"autostart_query", "enable_autostart", "autostart_query", "tray set_checked iniciar true"}},
        {"enable fails: unchecked, as it really is", false, std::nullopt, {"enable_autostart"}, {}, false, false,
         {"autostart_query", "enable_autostart", "autostart_query", "tray set_checked iniciar false"}},
        {"disable fails: stays checked, as it really is", true, std::nullopt, {"disable_autostart"}, {}, true, true,
         {"autostart_query", "disable_autostart", "autostart_query", "tray set_checked iniciar true"}},
        {"second query fails: unchecked though enabled", false, std::nullopt, {}, {answer, fail}, true, false,
         {"autostart_query", "enable_autostart", "autostart_query", "tray set_checked iniciar false"}},
        {"every query fails: enabled, unchecked", false, std::nullopt, {"autostart_query"}, {}, true, false,
         {"autostart_query", "enable_autostart", "autostart_query", "tray set_checked iniciar false"}},
        {"stale checked mark, entry removed outside: enabled again, stays checked", false, true, {}, {}, true, true,
         {"autostart_query", "enable_autostart", "autostart_query", "tray set_checked iniciar true"}},
        {"stale unchecked mark, entry added outside: disabled, unchecked", true, false, {}, {}, false, false,
         {"autostart_query", "disable_autostart", "autostart_query", "tray set_checked iniciar false"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrayFixture f;
        f.create();
        // Puts the mark at odds with the registration, as when the entry was changed outside the
        // application.
        if (c.mark_before) f.platform->tray->checked["iniciar"] = *c.mark_before;
        f.platform->autostart = c.present_before;
        for (const auto& name : c.failing) f.platform->failures[name] = "Input/output error";
        // Queued only after create(), whose own query would otherwise take the first entry and
        // shift the failures by one.
        f.platform->query_failures = c.query_failures;

        f.choose("iniciar");

        EXPECT_EQ(f.platform->autostart, c.present_after);
        // mark() gives an optional, so a mark that was never set equals neither true nor false and
        // fails in every row.
        EXPECT_EQ(f.mark(), c.mark_after);
        EXPECT_EQ(f.platform->log->snapshot(), c.operations);
        EXPECT_TRUE(f.stderr_lines.empty()) << "failures of this item are reported to nobody";
    }
}

TEST(MenuBandeja, IniciarChosenTwiceTogglesBackAndForth) {
    TrayFixture f;
    f.create();
    EXPECT_FALSE(f.initial_mark());
    f.choose("iniciar");
    EXPECT_TRUE(f.platform->autostart);
    EXPECT_EQ(f.mark(), true);
    // The second choice finds the entry made by the first and therefore disables it.
    f.choose("iniciar");
    EXPECT_FALSE(f.platform->autostart);
    EXPECT_EQ(f.mark(), false);
}

TEST(MenuBandeja, AFailingCheckMarkIsIgnored) {
    TrayFixture f;
    f.create();
    // Makes setting the mark fail from here on. The attempts still reach the log, which is how the
    // test sees that they were made.
    f.platform->tray->failure = "org.freedesktop.DBus.Error.Disconnected";
    f.choose("iniciar");
    EXPECT_TRUE(f.platform->autostart);
    // Still toggles correctly because the direction comes from a new query, not from the mark that
    // could not be set.
    f.choose("iniciar");
    EXPECT_FALSE(f.platform->autostart) << "the next choice works as if nothing had failed";
    EXPECT_EQ(f.platform->log->snapshot(),
              (Log{"autostart_query", "enable_autostart", "autostart_query", "tray set_checked iniciar true",
                   "autostart_query", "disable_autostart", "autostart_query", "tray set_checked iniciar false"}));
    EXPECT_TRUE(f.stderr_lines.empty());
}

TEST(MenuBandeja, AbrirBringsTheWindowUp) {
    TrayFixture f;
    f.create();
    // Unlike a left click, this item also reads the window's URL after focusing it, hence the
    // fourth log entry.
    f.choose("abrir");
    // On the boot page's loading line the run in progress is left alone.
    EXPECT_EQ(f.platform->log->snapshot(),
              (Log{"main: unminimize", "main: show", "main: focus", "main: current_url"}));
}

TEST(MenuBandeja, SairSetsSaindoBeforeAskingToExitWithZero) {
    TrayFixture f;
    f.create();
    // Makes sure that the true seen later was set by the choice.
    ASSERT_FALSE(f.app->SAINDO.load());
    f.choose("sair");
    EXPECT_EQ(f.platform->exit_code, 0);
    // The log cannot show when a flag changed, so the order is proved by the value
    // TrayPlatform::exit read on arrival.
    EXPECT_EQ(f.platform->saindo_at_exit, true);
    EXPECT_TRUE(f.app->SAINDO.load());
    // Quitting touches neither the window nor the notification service.
    EXPECT_EQ(f.platform->log->snapshot(), (Log{"exit 0"}));
    EXPECT_TRUE(f.platform->notices.empty());
}

TEST(MenuBandeja, OtherIdentifiersDoNothing) {
    // Near misses of the real identifiers: other case, a trailing space, the item's label instead
    // of its id. The match has to be exact.
    for (const std::string item : {"", "Sair", "SAIR", "abrir ", "Abrir o Quadrel", "desconhecido"}) {
        // The brackets make the empty string and the trailing space visible in a failure message.
        SCOPED_TRACE("[" + item + "]");
        TrayFixture f;
        f.create();
        f.choose(item);
        EXPECT_TRUE(f.platform->log->snapshot().empty());
        EXPECT_FALSE(f.app->SAINDO.load());
        EXPECT_FALSE(f.platform->exit_code);
    }
}

TEST(CliqueBandeja, OnlyALeftButtonReleaseBringsTheWindowUp) {
    using K = TrayEvent::Kind;
    using B = TrayEvent::Button;
    using S = TrayEvent::State;
    struct Case {
        TrayEvent event;
        bool shows;
    };
    // The rows around the first vary the kind, the button and the state, so a handler that ignored
    // any one of the three would show the window where it must not.
    const Case cases[] = {
        {{K::Click, B::Left, S::Released}, true},
        {{K::Click, B::Left, S::Pressed}, false},
        {{K::Click, B::Left, S::None}, false},
        {{K::Click, B::Right, S::Released}, false},
        {{K::Click, B::Right, S::Pressed}, false},
        {{K::Click, B::Middle, S::Released}, false},
        {{K::Click, B::None, S::Released}, false},
        {{K::DoubleClick, B::Left, S::Released}, false},
        {{K::DoubleClick, B::Left, S::Pressed}, false},
        {{K::Move, B::None, S::None}, false},
        {{K::Move, B::Left, S::Released}, false},
    };
    for (const Case& c : cases) {
        // The trace prints the enum values as numbers, which identifies the failing row without a
        // name field.
        SCOPED_TRACE("kind " + std::to_string(static_cast<int>(c.event.kind)) + ", button " +
                     std::to_string(static_cast<int>(c.event.button)) + ", state " +
                     std::to_string(static_cast<int>(c.event.state)));
        TrayFixture f;
        f.create();
        f.platform->tray_handlers.on_event(c.event);
        const Log shown = {"main: unminimize", "main: show", "main: focus"};
        EXPECT_EQ(f.platform->log->snapshot(), c.shows ? shown : Log{});
    }
}

TEST(SetupBandeja, WithoutATrayTheWindowIsShownAndTheReasonWritten) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool tray_fails;
        Log window_requests;
    };
    const Log up = {"main: unminimize", "main: show", "main: focus"};
    // A start that is not minimized shows the window itself, and the missing tray brings it up
    // again: two rounds of three requests, six entries.
    Log twice = up;
    twice.insert(twice.end(), up.begin(), up.end());
    const Case cases[] = {
        {"minimized, tray created", {"/usr/bin/orvalis-quadrel", "--minimized"}, false, {}},
        {"minimized, no tray", {"/usr/bin/orvalis-quadrel", "--minimized"}, true, up},
        {"not minimized, no tray", {"/usr/bin/orvalis-quadrel"}, true, twice},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppFixture f(c.args);
        if (c.tray_fails) f.platform->failures["create_tray"] = "nenhuma área de notificação na sessão";
        executar_setup(f.app, sem_tarefa_de_fundo);

        Log windows;
        // Setup logs other steps too, such as registering the link schemes. rfind with position 0
        // is a prefix test that keeps only the window's entries.
        for (const std::string& entry : f.log())
            if (entry.rfind("main: ", 0) == 0) windows.push_back(entry);
        EXPECT_EQ(windows, c.window_requests);
        EXPECT_EQ(f.stderr_lines, c.tray_fails ? std::vector<std::string>{"bandeja indisponível: nenhuma área de "
                                                                            "notificação na sessão"}
                                               : std::vector<std::string>{});
        // A refused creation leaves tray_spec empty, so it is set exactly in the rows where the
        // tray succeeds.
        EXPECT_EQ(static_cast<bool>(f.platform->tray_spec), !c.tray_fails);
    }
}

TEST(SetupBandeja, TheStartDoesNotWaitForTheTrayService) {
    AppFixture f({"/usr/bin/orvalis-quadrel", "--minimized"});
    f.platform->hold_tray = true;
    // Prepared in advance, but the failure reaches the application only when the held answer is
    // released.
    f.platform->failures["create_tray"] = "org.kde.StatusNotifierWatcher: Timeout was reached";
    executar_setup(f.app, sem_tarefa_de_fundo);
    // Links are registered while the tray service has not answered yet.
    EXPECT_EQ(f.platform->registered_schemes, std::vector<std::string>{"orvalis"});
    EXPECT_TRUE(f.stderr_lines.empty());
    // register_url_schemes after create_tray proves that setup went on with the answer still open.
    // The window has not been touched, because the tray has not failed yet.
    EXPECT_EQ(f.log(), (Log{"autostart_query", "create_tray", "register_url_schemes"}));

    // The late failure must have the same effect as an immediate one: the reason is written and
    // the window comes up.
    f.platform->answer_held_tray();
    EXPECT_EQ(f.stderr_lines,
              std::vector<std::string>{"bandeja indisponível: org.kde.StatusNotifierWatcher: Timeout was reached"});
    // Copied once, so that both iterators below belong to the same vector.
    const Log after = f.log();
    EXPECT_EQ(Log(after.end() - 3, after.end()), (Log{"main: unminimize", "main: show", "main: focus"}));
}

}  // namespace
}  // namespace quadrel::testing
