// Which pages may call what: the compiled-in grant against the origins the
// engine reports.
#include <gtest/gtest.h>

#include "app/configuracao.h"
#include "app/contexto.h"
#include "bridge/padrao_url.h"
#include "bridge/permissoes.h"
#include "platform/gtk/page_origin.h"

namespace quadrel {
namespace {

using Kind = platform::PageOrigin::Kind;

// Parses the grant table built into the program, so the tests below judge the real grants and not
// a copy of them. A table that does not parse throws here with the parser's message, which gtest
// reports as a failed test before any permission is asked for.
Permissoes compiled() {
    auto p = Permissoes::ler(contexto_gerado().permissoes_json);
    if (!p) throw std::runtime_error(p.mensagem());
    return std::move(p).valor();
}

// Taken from the generated configuration, so the granted cases follow whatever origin the build
// was configured with.
std::string service_origin() { return ler_configuracao(contexto_gerado().configuracao_json).valor().origem_servico; }

// Both tests below loop over this list: a name added here must be allowed for the granted pages
// and refused for the others.
const char* const HOST_COMMANDS[] = {"backup_open_folder", "backup_pick_folder", "backup_write", "chamar_atencao",
                                     "conectar",           "definir_selo",       "instalar_atualizacao", "notificar"};
const char* const WINDOW_CONTROLS[] = {"window.minimize", "window.toggle_maximize", "window.close",
                                       "window.start_dragging", "window.is_maximized",
                                       "window.internal_toggle_maximize"};

TEST(Permissoes, GrantedPagesReachEveryCommandAndWindowControl) {
    Permissoes p = compiled();
    // Covers the local page, a fixed localhost port with and without path, query and fragment, and
    // the configured service origin. The last entry has no trailing slash, so a bare origin has to
    // match as well as one with a path.
    const platform::PageOrigin granted[] = {
        {Kind::Local, "quadrel://localhost/index.html"},
        {Kind::Remote, "http://localhost:3001/"},
        {Kind::Remote, "http://localhost:3001/room/abc-123?x=1#y"},
        {Kind::Remote, service_origin() + "/anything/below"},
        {Kind::Remote, service_origin()},
    };
    for (const auto& origin : granted) {
        for (const char* cmd : HOST_COMMANDS) EXPECT_TRUE(p.permite(cmd, "main", origin)) << cmd << " " << origin.url;
        for (const char* cmd : WINDOW_CONTROLS) EXPECT_TRUE(p.permite(cmd, "main", origin)) << cmd << " " << origin.url;
    }
}

TEST(Permissoes, EveryOtherPageWindowOrCommandIsRefused) {
    Permissoes p = compiled();
    const platform::PageOrigin refused[] = {
        {Kind::Remote, "http://localhost:3002/"},
        {Kind::Remote, "https://localhost:3001/"},
        {Kind::Remote, "http://127.0.0.1:3001/"},
        {Kind::Remote, "http://localhost:3001.evil.example/"},
        {Kind::Remote, "http://localhost.evil.example:3001/"},
        {Kind::Remote, "http://evil.example/"},
        {Kind::Remote, "file:///etc/passwd"},
        {Kind::Remote, "data:text/html,hi"},
        {Kind::Remote, "about:blank"},
        {Kind::Unknown, "http://localhost:3001/"},
        {Kind::Unknown, "quadrel://localhost/index.html"},
    };
    for (const auto& origin : refused)
        for (const char* cmd : HOST_COMMANDS) EXPECT_FALSE(p.permite(cmd, "main", origin)) << cmd << " " << origin.url;

    // This page is granted above, so the refusals that follow can only come from the window label
    // or the command name.
    const platform::PageOrigin local{Kind::Local, "quadrel://localhost/index.html"};
    EXPECT_FALSE(p.permite("notificar", "other", local));
    EXPECT_FALSE(p.permite("notificar", "Main", local));
    // Command names must match exactly: a capital letter, a trailing space and the empty name are
    // refused like commands that are not in the table.
    for (const char* cmd : {"Notificar", "notificar ", "plugin:notification|notify", "window.set_title",
                            "process.exit", "autostart.enable", "deep_link.register", ""})
        EXPECT_FALSE(p.permite(cmd, "main", local)) << cmd;
}

TEST(Permissoes, ADenyWinsAndUnknownIdentifiersAreConfigurationErrors) {
    const char* table = R"({"permissions": {"allow-a": {"commands": {"allow": ["a"]}},
                                             "deny-a": {"commands": {"deny": ["a"]}}},
                          "grants": [{"windows": ["main"], "local": true, "remote": {"urls": []},
                                      "permissions": ["allow-a"]},
                                     {"windows": ["main"], "local": true, "remote": {"urls": []},
                                      "permissions": ["deny-a"]}]})";
    // Both grants cover window main and local pages. The first allows command a and the second
    // denies it, so the answer depends on how the two combine.
    auto p = Permissoes::ler(table);
    ASSERT_TRUE(p) << p.mensagem();
    EXPECT_FALSE(p.valor().permite("a", "main", {Kind::Local, "quadrel://localhost/"}));

    // The permissions map is empty, so the grant names an identifier with no definition. The whole
    // table is rejected instead of the name being ignored.
    EXPECT_FALSE(Permissoes::ler(R"({"permissions": {}, "grants": [{"windows": ["main"], "local": true,
        "remote": {"urls": []}, "permissions": ["allow-nothing"]}]})"));
    // The grant lists no permissions, which leaves the malformed URL pattern as the thing that
    // makes the load fail.
    EXPECT_FALSE(Permissoes::ler(R"({"permissions": {}, "grants": [{"windows": ["main"], "local": true,
        "remote": {"urls": ["not a pattern"]}, "permissions": []}]})"));
}

TEST(CasaCuringa, StarMatchesAnyRunWithoutRecursion) {
    EXPECT_TRUE(casa_curinga("/*", "/"));
    EXPECT_TRUE(casa_curinga("/*", "/a/b/c"));
    // The star may match nothing, as with "/" above, but the slash before it still has to be
    // there.
    EXPECT_FALSE(casa_curinga("/*", ""));
    EXPECT_TRUE(casa_curinga("/a*c", "/abbbc"));
    EXPECT_FALSE(casa_curinga("/a*c", "/abbbd"));
    EXPECT_TRUE(casa_curinga("/room/*", "/room/x"));
    EXPECT_FALSE(casa_curinga("/room/*", "/rooms"));
    std::string long_path(1 << 20, 'a');
    // The text is 4096 times a, with no b for the pattern's end. A matcher that retried every way
    // of splitting the text between the stars would face billions of combinations before it could
    // answer no.
    EXPECT_FALSE(casa_curinga("*a*a*a*b", long_path.substr(0, 4096)));
}

TEST(AtribuicaoDeOrigem, TheViewAddressAndTheReportedOriginMustAgree) {
    struct Case {
        const char* view_uri;
        const char* reported;
        Kind expected;
    };
    const Case cases[] = {
        {"quadrel://localhost/index.html", "null", Kind::Local},
        {"quadrel://localhost/index.html", "quadrel://localhost", Kind::Local},
        {"quadrel://elsewhere/index.html", "null", Kind::Unknown},
        {"http://localhost:3001/room/x", "http://localhost:3001", Kind::Remote},
        {"https://app.example/", "https://app.example", Kind::Remote},
        {"https://app.example:443/", "https://app.example", Kind::Remote},
        // A call from the previous document while the view already shows the next one.
        {"http://localhost:3001/", "http://evil.example", Kind::Unknown},
        {"http://localhost:3001/", "null", Kind::Unknown},
        {"about:blank", "null", Kind::Unknown},
        {"data:text/html,x", "null", Kind::Unknown},
        {"file:///tmp/x.html", "file://", Kind::Unknown},
        {"", "http://localhost:3001", Kind::Unknown},
    };
    for (const auto& c : cases)
        EXPECT_EQ(gtk::attribute_origin(c.view_uri, c.reported).kind, c.expected) << c.view_uri << " / " << c.reported;
}

}  // namespace
}  // namespace quadrel
