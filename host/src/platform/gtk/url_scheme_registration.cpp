#include "platform/gtk/url_scheme_registration.h"

#include <glib.h>

#include <glib/gstdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/gtk/desktop_entry.h"
#include "platform/gtk/gobject_ptr.h"

namespace quadrel::gtk {
namespace {

constexpr std::string_view DEFAULTS_GROUP = "[Default Applications]";

std::string_view trimmed(std::string_view line) {
    while (!line.empty() && g_ascii_isspace(line.front())) line.remove_prefix(1);
    while (!line.empty() && g_ascii_isspace(line.back())) line.remove_suffix(1);
    return line;
}

bool same_ascii_text(std::string_view a, std::string_view b) {
    return a.size() == b.size() && g_ascii_strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Whether a line of the defaults group sets one of the types. Media types
// are case-insensitive, so "X-Scheme-Handler/Orvalis=" is the same key.
bool sets_one_of(std::string_view line, const std::vector<std::string>& types) {
    line = trimmed(line);
    std::size_t equals = line.find('=');
    if (line.empty() || line.front() == '#' || equals == std::string_view::npos) return false;
    std::string_view key = trimmed(line.substr(0, equals));
    for (const auto& type : types)
        if (same_ascii_text(key, type)) return true;
    return false;
}

// Appends a whole line, first ending a last line that had no line feed.
void append_line(std::string& out, std::string_view line) {
    if (!out.empty() && out.back() != '\n') out.push_back('\n');
    out.append(line);
}

// The file's content; an absent file reads as empty. Any other failure is
// an error, so that a file we could not read is never overwritten.
Result<std::string> read_optional(const std::string& path) {
    gchar* data = nullptr;
    gsize size = 0;
    GError* raw_error = nullptr;
    if (!g_file_get_contents(path.c_str(), &data, &size, &raw_error)) {
        GErrorPtr error(raw_error);
        if (g_error_matches(error.get(), G_FILE_ERROR, G_FILE_ERROR_NOENT)) return std::string();
        return Erro{error->message};
    }
    GCharPtr owned(data);
    return std::string(data, size);
}

// Rewriting an unchanged file would only wake every desktop component that
// watches the applications folder or mimeapps.list.
Status write_if_changed(const std::string& path, const std::string& content) {
    auto current = read_optional(path);
    if (current && current.valor() == content) return {};
    return write_file_atomically(path, content);
}

// A mimeapps.list that is a link into a dotfiles folder stays a link: the
// new content replaces the file it points to.
std::string link_target(const std::string& path) {
    char* real = realpath(path.c_str(), nullptr);
    if (!real) return path;
    std::string target(real);
    std::free(real);
    return target;
}

// The types of the schemes, or nothing when one is not a scheme.
std::optional<std::vector<std::string>> handler_types(const std::vector<std::string>& schemes) {
    std::vector<std::string> types;
    for (const auto& scheme : schemes) {
        std::string type = scheme_handler_type(scheme);
        if (type.empty()) return std::nullopt;
        types.push_back(std::move(type));
    }
    return types;
}

// The program an entry's Exec key starts, as the entry names it.
std::string exec_program(const std::string& entry) {
    GKeyFile* raw = g_key_file_new();
    std::string program;
    if (g_key_file_load_from_data(raw, entry.data(), entry.size(), G_KEY_FILE_NONE, nullptr)) {
        if (gchar* exec = g_key_file_get_string(raw, "Desktop Entry", "Exec", nullptr)) {
            gint argc = 0;
            gchar** argv = nullptr;
            if (g_shell_parse_argv(exec, &argc, &argv, nullptr) && argc > 0) program = argv[0];
            g_strfreev(argv);
            g_free(exec);
        }
    }
    g_key_file_free(raw);
    return program;
}

bool same_file(const std::string& a, const std::string& b) {
    if (a == b) return true;
    struct stat sa {}, sb {};
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

std::string url_handler_entry_path(const std::string& data_home) {
    return data_home + "/applications/" + std::string(URL_HANDLER_DESKTOP_ID);
}

std::string mimeapps_list_path(const std::string& config_home) { return config_home + "/mimeapps.list"; }

std::string scheme_handler_type(std::string_view scheme) {
    if (scheme.empty() || !g_ascii_isalpha(scheme.front())) return {};
    std::string type = "x-scheme-handler/";
    for (char c : scheme) {
        if (!g_ascii_isalnum(c) && c != '+' && c != '-' && c != '.') return {};
        type.push_back(g_ascii_tolower(c));
    }
    return type;
}

std::string url_handler_entry(const std::string& executable, const std::vector<std::string>& types) {
    std::string mime_types;
    for (const auto& type : types) mime_types += type + ";";
    // A package may install an entry with this same id; ours, in the user's
    // folder, hides it. So it is a whole launcher, shown in menus like the
    // packaged one, not a hidden handler that would make the program vanish
    // from the menus of everyone who ever started it. It is also the entry
    // the package installs (packaging/), so it names the format version:
    // 1.4, the newest that Debian 12's desktop-file-validate knows.
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Version=1.4\n"
           "Name=Quadrel\n"
           "Icon=com.orvalis.quadrel\n"
           "Exec=" + exec_argument(executable) + " %u\n"
           "Terminal=false\n"
           "Categories=Network;\n"
           "StartupWMClass=com.orvalis.quadrel\n"
           "MimeType=" + mime_types + "\n";
}

std::string with_default_handlers(std::string_view mimeapps, const std::vector<std::string>& types) {
    std::string ours;
    for (const auto& type : types) ours += type + "=" + std::string(URL_HANDLER_DESKTOP_ID) + "\n";

    std::string out;
    bool in_defaults = false;
    bool inserted = false;
    while (!mimeapps.empty()) {
        std::size_t end = mimeapps.find('\n');
        std::string_view line = mimeapps.substr(0, end == std::string_view::npos ? mimeapps.size() : end + 1);
        mimeapps.remove_prefix(line.size());

        std::string_view content = trimmed(line);
        if (!content.empty() && content.front() == '[') {
            in_defaults = content == DEFAULTS_GROUP;
            append_line(out, line);
            if (in_defaults && !inserted) {
                append_line(out, ours);
                inserted = true;
            }
            continue;
        }
        // A group may appear more than once; the type is dropped from each.
        if (in_defaults && sets_one_of(line, types)) continue;
        append_line(out, line);
    }
    if (!inserted) {
        if (!out.empty() && !out.ends_with("\n\n")) append_line(out, "\n");
        append_line(out, std::string(DEFAULTS_GROUP) + "\n" + ours);
    }
    return out;
}

Status register_url_scheme_handler(const std::string& data_home, const std::string& config_home,
                                   const std::string& executable, const std::vector<std::string>& schemes) {
    if (executable.empty()) return Erro{"Não foi possível localizar o executável do programa."};
    std::vector<std::string> types;
    for (const auto& scheme : schemes) {
        std::string type = scheme_handler_type(scheme);
        if (type.empty()) return Erro{"Esquema de link inválido: " + scheme};
        types.push_back(std::move(type));
    }
    if (types.empty()) return {};

    std::string mimeapps = link_target(mimeapps_list_path(config_home));
    auto current = read_optional(mimeapps);
    if (!current) return Erro{current.mensagem()};

    if (Status s = write_if_changed(url_handler_entry_path(data_home), url_handler_entry(executable, types)); !s)
        return s;
    return write_if_changed(mimeapps, with_default_handlers(current.valor(), types));
}

Status remove_stale_user_entry(const std::string& data_home, const std::string& packaged_executable,
                               const std::vector<std::string>& schemes, bool* removed) {
    if (removed) *removed = false;
    auto types = handler_types(schemes);
    if (!types) return Erro{"Esquema de link inválido."};
    const std::string path = url_handler_entry_path(data_home);
    auto current = read_optional(path);
    if (!current) return Erro{current.mensagem()};
    if (current.valor().empty()) return {};
    const std::string program = exec_program(current.valor());
    if (program.empty() || program.front() != '/') return {};
    if (current.valor() != url_handler_entry(program, *types)) return {};
    const bool gone = !g_file_test(program.c_str(), G_FILE_TEST_EXISTS);
    if (!gone && !same_file(program, packaged_executable)) return {};
    if (g_unlink(path.c_str()) != 0 && errno != ENOENT) return Erro{std::strerror(errno)};
    if (removed) *removed = true;
    return {};
}

}  // namespace quadrel::gtk
