// Registering the program as the desktop's handler of its link schemes, with
// real files in temporary XDG folders, read back by the desktop's own tools:
// GIO launches the entry and answers which handler is the default.
#include <gio/gdesktopappinfo.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gtk/embedded.h"
#include "platform/gtk/url_scheme_registration.h"
#include "platform/gtk/user_icons.h"

namespace quadrel::gtk {
namespace {

namespace fs = std::filesystem;

// The scheme written as a MIME type, the key under which GIO and mimeapps.list look up a link
// handler.
const std::string HANDLER = "x-scheme-handler/orvalis";
// A whole line of mimeapps.list, line feed included, so the tests can join it with other lines. It
// has to name the same file as entry() below, because a default refers to an entry by its file
// name.
const std::string OUR_DEFAULT = "x-scheme-handler/orvalis=com.orvalis.quadrel.desktop\n";

// A missing file reads as an empty string, not as an error, so a test that needs the file to be
// absent checks fs::exists instead.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// Replaces existing content. The temporary stream closes at the end of the statement, so the bytes
// are on file before the caller's next line runs.
void write_file(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// Moves on by one character after each hit, so overlapping hits count too: "aa" is found twice in
// "aaa". A part that begins a longer word also counts, so "orvalis" is found in "orvalis-beta".
std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Fresh $XDG_DATA_HOME and $XDG_CONFIG_HOME, removed afterwards.
class XdgFolders {
public:
    // The "system" folder stays empty. environment() names it as the system-wide data and config
    // folder, which hides the entries and defaults of the machine running the tests.
    XdgFolders() {
        gchar* made = g_dir_make_tmp("quadrel-scheme-XXXXXX", nullptr);
        root_ = made ? made : "";
        g_free(made);
        fs::create_directories(data());
        fs::create_directories(config());
        fs::create_directories(root_ / "system");
    }
    // The error_code overload keeps the destructor from throwing. A copy of this object would
    // delete the same folder when it ends, so helpers take it by reference.
    ~XdgFolders() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    fs::path root() const { return root_; }
    fs::path data() const { return root_ / "data"; }
    fs::path config() const { return root_ / "config"; }
    fs::path entry() const { return data() / "applications" / "com.orvalis.quadrel.desktop"; }
    fs::path mimeapps() const { return config() / "mimeapps.list"; }

    // Hands the folders over as arguments, so the test process keeps its own environment; only the
    // tools it starts get the one built below.
    Status register_handler(const std::string& executable, std::vector<std::string> schemes = {"orvalis"}) const {
        return register_url_scheme_handler(data(), config(), executable, schemes);
    }

    // The environment of a desktop session that lives only in these
    // folders: no system-wide entries or defaults, no bus, no display.
    std::vector<std::string> environment() const {
        // g_get_environ returns a copy that we own. Each g_environ_setenv or g_environ_unsetenv
        // call may move the array, so its result has to replace env before the next call.
        gchar** env = g_get_environ();
        env = g_environ_setenv(env, "XDG_DATA_HOME", data().c_str(), TRUE);
        env = g_environ_setenv(env, "XDG_CONFIG_HOME", config().c_str(), TRUE);
        env = g_environ_setenv(env, "XDG_DATA_DIRS", (root_ / "system").c_str(), TRUE);
        env = g_environ_setenv(env, "XDG_CONFIG_DIRS", (root_ / "system").c_str(), TRUE);
        env = g_environ_setenv(env, "HOME", root_.c_str(), TRUE);
        // An address where nothing listens. With the variable merely unset, a tool could still
        // find the user's real session bus by itself.
        env = g_environ_setenv(env, "DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (root_ / "no-bus").string()).c_str(),
                               TRUE);
        env = g_environ_setenv(env, "GIO_USE_VFS", "local", TRUE);
        env = g_environ_unsetenv(env, "DISPLAY");
        env = g_environ_unsetenv(env, "WAYLAND_DISPLAY");
        // GIO and xdg-mime read desktop-specific files, such as gnome-mimeapps.list, ahead of
        // mimeapps.list when this names a desktop. Without it the answer depends on the files in
        // these folders.
        env = g_environ_unsetenv(env, "XDG_CURRENT_DESKTOP");
        std::vector<std::string> out;
        for (gchar** e = env; *e; ++e) out.emplace_back(*e);
        g_strfreev(env);
        return out;
    }

private:
    fs::path root_;
};

// The status is flattened: 0 for a clean exit, 1 for a non-zero exit code or a signal, and the
// initial -1 stays when the tool never started.
struct Output {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs a desktop tool to completion; status -1 when it could not start.
Output run(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    // These arrays only borrow the characters of the strings in argv and env. That holds because
    // g_spawn_sync returns after the child has ended, while both vectors are still alive. The null
    // pointers added below mark the ends of the arrays.
    std::vector<char*> args, envp;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    args.push_back(nullptr);
    envp.push_back(nullptr);
    Output result;
    gchar *out = nullptr, *err = nullptr;
    gint wait_status = 0;
    if (g_spawn_sync(nullptr, args.data(), envp.data(), G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, &err,
                     &wait_status, nullptr)) {
        result.status = g_spawn_check_wait_status(wait_status, nullptr) ? 0 : 1;
        result.out = out ? out : "";
        result.err = err ? err : "";
    }
    g_free(out);
    g_free(err);
    return result;
}

// The default handler GIO reports for the scheme in those folders.
std::string gio_default(const XdgFolders& xdg) {
    Output o = run({"gio", "mime", HANDLER}, xdg.environment());
    // "Default application for “x-scheme-handler/orvalis”: <id>"
    std::string first = o.out.substr(0, o.out.find('\n'));
    // Searching from the right skips colons earlier in the sentence; the + 2 below steps over the
    // colon and the space.
    auto colon = first.rfind(": ");
    return colon == std::string::npos ? "(none: " + o.out + o.err + ")" : first.substr(colon + 2);
}

// --- The desktop entry --------------------------------------------------------

// A stand-in for the program at an awkward path: it writes the arguments it
// was started with into the file named by QUADREL_ARGS_OUT. GIO ignores an
// entry whose program it cannot find, so every entry these tests check names
// one that exists. No "%" in the path: GIO looks the program up before it
// turns "%%" back into "%", so no desktop that uses GIO can start such a path.
fs::path fake_program(const fs::path& folder) {
    // Spaces, a dollar sign, both kinds of quotes and a backslash each have a meaning in an Exec
    // line or a shell, so the path arrives intact only if the entry quotes and escapes it
    // correctly.
    fs::path program = folder / "a folder with spaces" / "$HOME 'q' \"d\" back\\slash" / "orvalis quadrel";
    // The script writes its own path, then the number of arguments, then one argument per line.
    // The braces put all of it under one redirection, so the file is opened once and no part
    // overwrites another.
    write_file(program,
               "#!/bin/sh\n"
               "{ printf '%s\\n' \"$0\" \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } "
               "> \"$QUADREL_ARGS_OUT\"\n");
    // A freshly written file has no execute permission, and GIO accepts only an executable
    // program.
    fs::permissions(program, fs::perms::owner_all);
    return program;
}

// A final line feed does not add an empty last element: "a\nb\n" gives two lines, as does "a\nb".
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Goes the whole way: register, let GIO parse the entry, launch it with a link, wait for the
// script, then compare the arguments it recorded.
TEST(UrlSchemeRegistration, TheDesktopStartsTheProgramWithTheLinkAsItsOnlyArgument) {
    XdgFolders xdg;
    fs::path program = fake_program(xdg.root());
    ASSERT_TRUE(xdg.register_handler(program).ok());

    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(xdg.entry().c_str());
    ASSERT_NE(info, nullptr) << "GIO refuses the entry:\n" << read_file(xdg.entry());
    EXPECT_STREQ(g_app_info_get_name(G_APP_INFO(info)), "Quadrel");
    EXPECT_STREQ(g_desktop_app_info_get_startup_wm_class(info), "com.orvalis.quadrel");
    // GIO answers yes only when the Exec line holds a URI field such as %u; without one the link
    // would not be handed over as a link.
    EXPECT_TRUE(g_app_info_supports_uris(G_APP_INFO(info)));
    // The array belongs to info and ends with a null pointer. The comparison copies it into
    // strings while info is still held.
    const char* const* types = g_app_info_get_supported_types(G_APP_INFO(info));
    ASSERT_NE(types, nullptr);
    EXPECT_EQ(std::vector<std::string>(types, types + g_strv_length(const_cast<gchar**>(types))),
              std::vector<std::string>{HANDLER});

    // Launched the way a desktop opens a link; we reap the child ourselves.
    fs::path args_out = xdg.root() / "args";
    // The variables go into the launch context, so the child receives them and the test process's
    // own environment does not change.
    GAppLaunchContext* context = g_app_launch_context_new();
    for (const auto& variable : xdg.environment()) {
        // Splits at the first equals sign only, since values may hold more of them:
        // "DBUS_SESSION_BUS_ADDRESS=unix:path=/tmp/x" must keep "unix:path=/tmp/x" as its value.
        auto equals = variable.find('=');
        g_app_launch_context_setenv(context, variable.substr(0, equals).c_str(), variable.substr(equals + 1).c_str());
    }
    g_app_launch_context_setenv(context, "QUADREL_ARGS_OUT", args_out.c_str());
    // The list borrows the literal, so g_list_free below releases just the list nodes. The link
    // carries "?", "=" and "#" to show that the query and fragment arrive unchanged.
    GList* uris = g_list_append(nullptr, const_cast<char*>("orvalis://room/abc-123?x=1#y"));
    GPid pid = 0;
    GError* error = nullptr;
    // This variant accepts spawn flags and reports the child's pid. G_SPAWN_DO_NOT_REAP_CHILD
    // leaves the exit status for waitpid below. The lambda captures nothing, as a C callback
    // requires, so the pid travels through the user data pointer.
    gboolean launched = g_desktop_app_info_launch_uris_as_manager(
        info, uris, context, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr,
        [](GDesktopAppInfo*, GPid child, gpointer data) { *static_cast<GPid*>(data) = child; }, &pid, &error);
    g_list_free(uris);
    g_object_unref(context);
    g_object_unref(info);
    // The GLib objects are released before this point because a failed ASSERT returns from the
    // test at once.
    ASSERT_TRUE(launched) << (error ? error->message : "");
    ASSERT_GT(pid, 0);
    int status = 0;
    // Waiting also guarantees that the script has finished writing its file before it is read.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;

    EXPECT_EQ(lines(read_file(args_out)),
              (std::vector<std::string>{program.string(), "1", "orvalis://room/abc-123?x=1#y"}));
}

TEST(UrlSchemeRegistration, TheEntryPassesTheDesktopFileValidator) {
    gchar* validator = g_find_program_in_path("desktop-file-validate");
    // Skips before any folder is made, so a machine without the tool reports a skipped test and
    // not a failed one.
    if (!validator) GTEST_SKIP() << "desktop-file-validate (Debian package desktop-file-utils) is not installed";
    g_free(validator);
    XdgFolders xdg;
    ASSERT_TRUE(xdg.register_handler(fake_program(xdg.root())).ok());
    Output o = run({"desktop-file-validate", xdg.entry().string()}, xdg.environment());
    EXPECT_EQ(o.status, 0) << o.out << o.err;
    // The validator can exit with 0 and still print warnings or hints, so its output has to be
    // empty as well.
    EXPECT_EQ(o.out + o.err, "") << read_file(xdg.entry());
}

// An empty type means the scheme was refused. Accepted schemes begin with a letter and go on with
// letters, digits, "+", "-" or "."; upper case becomes lower case. The refused ones include a line
// feed, which would begin a new key in the entry, and a letter outside ASCII.
TEST(UrlSchemeRegistration, SchemesAreCheckedAndLowered) {
    struct Case {
        std::string scheme;
        std::string type;
    };
    const Case cases[] = {
        {"orvalis", "x-scheme-handler/orvalis"},
        {"ORValis", "x-scheme-handler/orvalis"},
        {"web+app.v-2", "x-scheme-handler/web+app.v-2"},
        {"", ""},
        {"2orvalis", ""},
        {"-orvalis", ""},
        {"orv alis", ""},
        {"orvalis:", ""},
        {"orv/alis", ""},
        {"orvalis\nExec=evil", ""},
        {"orval\xc3\xads", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(scheme_handler_type(c.scheme), c.type) << c.scheme;
}

TEST(UrlSchemeRegistration, AnInvalidSchemeOrNoExecutableWritesNothing) {
    XdgFolders xdg;
    // The first scheme is valid and the second is not: one bad scheme refuses the whole call, and
    // nothing is written for the good one either.
    EXPECT_FALSE(xdg.register_handler("/usr/bin/orvalis-quadrel", {"orvalis", "bad scheme"}).ok());
    EXPECT_FALSE(xdg.register_handler("").ok());
    EXPECT_FALSE(fs::exists(xdg.entry()));
    EXPECT_FALSE(fs::exists(xdg.mimeapps()));
}

// --- The default in mimeapps.list -------------------------------------------

TEST(UrlSchemeRegistration, MakesTheEntryTheDefaultTheDesktopReports) {
    XdgFolders xdg;
    // Checks the isolation itself. If a handler from the machine leaked in here, the later check
    // could pass without our registration having any effect.
    ASSERT_EQ(gio_default(xdg).find("com.orvalis.quadrel.desktop"), std::string::npos) << "a clean start";
    // Needs a program that exists, since GIO would otherwise pass over the entry and report no
    // default.
    ASSERT_TRUE(xdg.register_handler(fake_program(xdg.root())).ok());
    EXPECT_EQ(read_file(xdg.mimeapps()), "[Default Applications]\n" + OUR_DEFAULT);
    EXPECT_EQ(gio_default(xdg), "com.orvalis.quadrel.desktop");

    gchar* xdg_mime = g_find_program_in_path("xdg-mime");
    if (!xdg_mime) GTEST_SKIP() << "xdg-mime (Debian package xdg-utils) is not installed";
    g_free(xdg_mime);
    Output o = run({"xdg-mime", "query", "default", HANDLER}, xdg.environment());
    EXPECT_EQ(o.out, "com.orvalis.quadrel.desktop\n") << o.err;
}

TEST(UrlSchemeRegistration, TheUsersOtherAssociationsAndCommentsSurvive) {
    // Our type appears in four places. Only "X-Scheme-Handler/Orvalis = other.desktop" is a
    // default for it, despite its case and spaces, and is dropped. The line under Added
    // Associations, the longer scheme "orvalis-beta" and the commented line must stay.
    const std::string before =
        "# my associations, do not lose this\n"
        "[Added Associations]\n"
        "x-scheme-handler/orvalis=other.desktop;\n"
        "text/plain=gedit.desktop;\n"
        "\n"
        "[Default Applications]\n"
        "# browser chosen by hand\n"
        "x-scheme-handler/https=firefox.desktop\n"
        "X-Scheme-Handler/Orvalis = other.desktop\n"
        "x-scheme-handler/orvalis-beta=beta.desktop\n"
        "# x-scheme-handler/orvalis=commented.desktop\n"
        "\n"
        "[Removed Associations]\n"
        "image/png=eog.desktop;";
    // The new line comes directly after the group header, ahead of the user's comment, and the
    // missing final line feed stays missing.
    const std::string after =
        "# my associations, do not lose this\n"
        "[Added Associations]\n"
        "x-scheme-handler/orvalis=other.desktop;\n"
        "text/plain=gedit.desktop;\n"
        "\n"
        "[Default Applications]\n" +
        OUR_DEFAULT +
        "# browser chosen by hand\n"
        "x-scheme-handler/https=firefox.desktop\n"
        "x-scheme-handler/orvalis-beta=beta.desktop\n"
        "# x-scheme-handler/orvalis=commented.desktop\n"
        "\n"
        "[Removed Associations]\n"
        "image/png=eog.desktop;";
    XdgFolders xdg;
    write_file(xdg.mimeapps(), before);
    ASSERT_TRUE(xdg.register_handler(fake_program(xdg.root())).ok());
    EXPECT_EQ(read_file(xdg.mimeapps()), after);
    EXPECT_EQ(gio_default(xdg), "com.orvalis.quadrel.desktop");
}

// Works on text alone, without files. Our line goes under the first defaults group, and older
// lines for the type disappear from every such group. A missing group is added at the end after
// exactly one blank line. With CRLF input the kept lines retain their endings while the new line
// ends in a plain line feed.
TEST(UrlSchemeRegistration, DefaultsAreWrittenOnceWhateverTheFileLooksLike) {
    const std::vector<std::string> types = {HANDLER};
    struct Case {
        std::string name;
        std::string before;
        std::string after;
    };
    const Case cases[] = {
        {"empty", "", "[Default Applications]\n" + OUR_DEFAULT},
        {"no defaults group, no final line feed", "[Added Associations]\na/b=x.desktop;",
         "[Added Associations]\na/b=x.desktop;\n\n[Default Applications]\n" + OUR_DEFAULT},
        {"no defaults group, blank line at the end", "[Added Associations]\na/b=x.desktop;\n\n",
         "[Added Associations]\na/b=x.desktop;\n\n[Default Applications]\n" + OUR_DEFAULT},
        {"group header is the last line", "[Default Applications]", "[Default Applications]\n" + OUR_DEFAULT},
        {"group twice, our type in both",
         "[Default Applications]\nx-scheme-handler/orvalis=a.desktop\n[Other]\nk=v\n"
         "[Default Applications]\nx-scheme-handler/orvalis=b.desktop\nc/d=e.desktop\n",
         "[Default Applications]\n" + OUR_DEFAULT + "[Other]\nk=v\n[Default Applications]\nc/d=e.desktop\n"},
        {"header with spaces, CRLF lines", "  [Default Applications]  \r\nx-scheme-handler/orvalis=a.desktop\r\nz/z=z\r\n",
         "  [Default Applications]  \r\n" + OUR_DEFAULT + "z/z=z\r\n"},
        {"a similarly named group is another group",
         "[Default Applications Extra]\nx-scheme-handler/orvalis=a.desktop\n",
         "[Default Applications Extra]\nx-scheme-handler/orvalis=a.desktop\n\n[Default Applications]\n" +
             OUR_DEFAULT},
    };
    for (const auto& c : cases) {
        std::string once = with_default_handlers(c.before, types);
        EXPECT_EQ(once, c.after) << c.name;
        // Feeding the result back in must return it unchanged, otherwise the user's file would
        // grow or shift with each start.
        EXPECT_EQ(with_default_handlers(once, types), once) << c.name << ": a second start changes nothing";
    }
}

TEST(UrlSchemeRegistration, RegisteringAtEveryStartDuplicatesNothing) {
    XdgFolders xdg;
    write_file(xdg.mimeapps(), "[Default Applications]\ntext/html=firefox.desktop\n");
    // The path need not exist here, because the test reads the files directly and does not ask
    // GIO.
    for (int start = 1; start <= 3; ++start) ASSERT_TRUE(xdg.register_handler("/opt/quadrel/orvalis-quadrel").ok());
    std::string mimeapps = read_file(xdg.mimeapps());
    EXPECT_EQ(count(mimeapps, "x-scheme-handler/orvalis"), 1u) << mimeapps;
    EXPECT_EQ(count(mimeapps, "[Default Applications]"), 1u) << mimeapps;
    EXPECT_EQ(count(mimeapps, "text/html=firefox.desktop"), 1u) << mimeapps;
    EXPECT_EQ(count(read_file(xdg.entry()), "[Desktop Entry]"), 1u);

    // A moved executable is what the next start names.
    ASSERT_TRUE(xdg.register_handler("/home/u/quadrel/orvalis-quadrel").ok());
    std::string entry = read_file(xdg.entry());
    // A path without special characters appears unquoted, followed by the field that receives the
    // link.
    EXPECT_NE(entry.find("Exec=/home/u/quadrel/orvalis-quadrel %u\n"), std::string::npos) << entry;
    EXPECT_EQ(entry.find("/opt/quadrel"), std::string::npos) << entry;
}

TEST(UrlSchemeRegistration, AMimeappsListThatIsALinkStaysALink) {
    XdgFolders xdg;
    fs::path dotfiles = xdg.root() / "dotfiles" / "mimeapps.list";
    write_file(dotfiles, "[Default Applications]\ntext/html=firefox.desktop\n");
    // Writing a new file and renaming it over mimeapps.list would replace the link itself and
    // leave the file in dotfiles outdated. The checks below therefore look at both the link and
    // its target.
    fs::create_symlink(dotfiles, xdg.mimeapps());
    ASSERT_TRUE(xdg.register_handler("/usr/bin/orvalis-quadrel").ok());
    EXPECT_TRUE(fs::is_symlink(xdg.mimeapps()));
    EXPECT_EQ(read_file(dotfiles), "[Default Applications]\n" + OUR_DEFAULT + "text/html=firefox.desktop\n");
}

TEST(UrlSchemeRegistration, AMimeappsListThatCannotBeReadIsNotReplaced) {
    XdgFolders xdg;
    // A folder in the file's place cannot be read as a file even by root, whom file permissions
    // would not stop. The folder inside it keeps it from being empty, so a rename or a plain
    // remove cannot displace it either.
    fs::create_directories(xdg.mimeapps() / "keep");
    EXPECT_FALSE(xdg.register_handler("/usr/bin/orvalis-quadrel").ok());
    EXPECT_TRUE(fs::is_directory(xdg.mimeapps() / "keep"));
    EXPECT_FALSE(fs::exists(xdg.entry())) << "no half registration";
}

// --- The package manager's copy ---------------------------------------------------

// What the packaged program deletes at start: only an entry exactly as this
// program writes it, for a copy that is gone or for the packaged program.
TEST(UrlSchemeRegistration, ThePackagedCopyDeletesOnlyItsOwnStaleEntry) {
    XdgFolders xdg;
    // This file and the per-user copy are created below, while the "old" path is never created.
    // That difference decides which of the entries counts as left over.
    const fs::path packaged = xdg.root() / "usr" / "bin" / "orvalis-quadrel";
    const fs::path per_user = xdg.root() / "home" / ".local" / "bin" / "orvalis-quadrel";
    write_file(packaged, "the packaged program");
    write_file(per_user, "a per-user copy that still exists");
    const std::vector<std::string> types = {HANDLER};
    const std::string gone = (xdg.root() / "old" / "orvalis-quadrel").string();
    struct Case {
        const char* name;
        std::string entry;  // empty: no entry at all
        bool removed;
    };
    // Only the first two entries may go. One added line, "NoDisplay=true", is enough to make an
    // entry the user's own; an entry for other schemes differs from what {"orvalis"} would
    // produce, and a relative Exec names no definite file.
    const Case cases[] = {
        {"written for a copy that is gone", url_handler_entry(gone, types), true},
        {"written by the packaged program itself", url_handler_entry(packaged, types), true},
        {"written by a per-user copy that still exists", url_handler_entry(per_user, types), false},
        {"edited by the user", url_handler_entry(gone, types) + "NoDisplay=true\n", false},
        {"for other schemes", url_handler_entry(gone, {"x-scheme-handler/other"}), false},
        {"a relative Exec", url_handler_entry("orvalis-quadrel", types), false},
        {"no entry", "", false},
    };
    for (const auto& c : cases) {
        // Clears what the previous case left behind; the error is ignored because the entry is
        // often already gone.
        std::error_code ignored;
        fs::remove(xdg.entry(), ignored);
        if (!c.entry.empty()) write_file(xdg.entry(), c.entry);
        write_file(xdg.mimeapps(), "[Default Applications]\n" + OUR_DEFAULT);
        // Starts with the opposite of the expected answer, so the check fails if the function
        // returns without setting it.
        bool removed = !c.removed;
        Status s = remove_stale_user_entry(xdg.data(), packaged, {"orvalis"}, &removed);
        ASSERT_TRUE(s.ok()) << c.name << ": " << s.mensagem();
        EXPECT_EQ(removed, c.removed) << c.name;
        EXPECT_EQ(fs::exists(xdg.entry()), !c.entry.empty() && !c.removed) << c.name;
        if (!c.entry.empty() && !c.removed) {
            EXPECT_EQ(read_file(xdg.entry()), c.entry) << c.name;
        }
        // The default stays even when the entry is deleted. It holds just the entry's file name,
        // so it also fits a system-wide entry of the same name.
        EXPECT_EQ(read_file(xdg.mimeapps()), "[Default Applications]\n" + OUR_DEFAULT) << c.name;
    }
    EXPECT_TRUE(fs::exists(packaged));
    EXPECT_TRUE(fs::exists(per_user));
}

// --- The per-user install's icons ---------------------------------------------

TEST(UserIcons, EverySizeTheProgramCarriesInTheUsersIconTheme) {
    XdgFolders xdg;
    const auto icons = embedded::icon_pngs();
    // Has to agree with the list of sizes at the end of this test; adding or removing an embedded
    // icon means changing both.
    ASSERT_EQ(icons.size(), 7u);
    ASSERT_TRUE(install_user_icons(xdg.data(), icons).ok());
    std::vector<std::uint32_t> sizes;
    for (const auto& icon : icons) {
        auto size = png_square_size(icon);
        ASSERT_TRUE(size);
        sizes.push_back(*size);
        // The path is spelled out here so that user_icon_path is checked against the icon theme
        // layout, for example hicolor/48x48/apps, and not against itself.
        const fs::path path = xdg.data() / "icons" / "hicolor" / (std::to_string(*size) + "x" + std::to_string(*size)) /
                              "apps" / "com.orvalis.quadrel.png";
        EXPECT_EQ(path.string(), user_icon_path(xdg.data(), *size));
        // The length is passed explicitly because PNG data contains zero bytes, at which a plain C
        // string would end.
        EXPECT_EQ(read_file(path), std::string(reinterpret_cast<const char*>(icon.data), icon.size)) << path;
    }
    // The order counts too: the embedded icons are expected from smallest to largest.
    EXPECT_EQ(sizes, (std::vector<std::uint32_t>{16, 24, 32, 48, 64, 128, 256}));
}

// Renewed at every start: unchanged files are not rewritten (the same inode
// stays), a damaged one is replaced.
TEST(UserIcons, RenewedAtStartOnlyWhereTheyDiffer) {
    XdgFolders xdg;
    const auto icons = embedded::icon_pngs();
    ASSERT_TRUE(install_user_icons(xdg.data(), icons).ok());
    // One icon is spoiled and another left untouched, so a single second install shows both
    // outcomes.
    const fs::path damaged = user_icon_path(xdg.data(), 48), kept = user_icon_path(xdg.data(), 256);
    write_file(damaged, "not an icon");
    struct stat before {};
    ASSERT_EQ(stat(kept.c_str(), &before), 0);
    ASSERT_TRUE(install_user_icons(xdg.data(), icons).ok());
    struct stat after {};
    ASSERT_EQ(stat(kept.c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino) << "an unchanged icon is left alone";
    std::string renewed = read_file(damaged);
    // The blob only points into renewed, which must outlive it.
    embedded::Blob blob{reinterpret_cast<const unsigned char*>(renewed.data()), renewed.size()};
    // The text "not an icon" has no PNG header and would give no size, so a result of 48 shows
    // that the file was replaced.
    EXPECT_EQ(png_square_size(blob), 48u);
}

TEST(UserIcons, ThePngHeaderGivesTheSize) {
    // The first 24 bytes of a PNG: 8 of signature, 4 of chunk length, 4 for "IHDR", then width and
    // height with 4 each, highest byte first. Here both are 0x10, which is 16. The explicit 24
    // keeps the zero bytes in the string.
    const std::string png16 = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10\0\0\0\x10", 24);
    const std::string wide = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x20\0\0\0\x10", 24);
    // A size is given only for a square image with a full header. The wide one is 32 by 16, the
    // cut at 20 bytes loses the height, and the "GIF89a" prefix moves the signature away from the
    // start.
    const std::pair<std::string, std::optional<std::uint32_t>> cases[] = {
        {png16, 16u}, {wide, std::nullopt}, {png16.substr(0, 20), std::nullopt}, {"GIF89a" + png16, std::nullopt}};
    for (const auto& [bytes, size] : cases)
        EXPECT_EQ(png_square_size({reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()}), size);
}

}  // namespace
}  // namespace quadrel::gtk
