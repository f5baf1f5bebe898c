/*
 * Supplies what writing a desktop entry takes: base folders from GLib, the running program's path
 * from the kernel, the quoting of an Exec argument, and a file replacement that ends in a rename.
 * The functions share no state. The path lookup reports failure as an empty string, while the file
 * writer returns the system's error text.
 */
#include "platform/gtk/desktop_entry.h"

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quadrel::gtk {

// Works in two passes, quoting first and string escapes second. For a b$ the space forces quotes
// and the dollar gains a backslash, giving "a b\$"; the second pass doubles that backslash, giving
// "a b\\$". An empty argument becomes "", so it still counts as an argument.
std::string exec_argument(std::string_view argument) {
    static constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";
    std::string quoted;
    bool needs_quotes = argument.empty() || argument.find_first_of(reserved) != std::string_view::npos;
    if (needs_quotes) quoted.push_back('"');
    for (char c : argument) {
        if (needs_quotes && (c == '"' || c == '`' || c == '$' || c == '\\')) quoted.push_back('\\');
        // A lone percent sign would start a field code such as %u, so it is doubled even when no
        // quotes are needed.
        if (c == '%') quoted.push_back('%');
        quoted.push_back(c);
    }
    if (needs_quotes) quoted.push_back('"');
    // The key's value is itself a string value: backslashes and control
    // characters are escaped once more.
    std::string value;
    for (char c : quoted) {
        switch (c) {
            case '\\': value += "\\\\"; break;
            case '\n': value += "\\n"; break;
            case '\t': value += "\\t"; break;
            case '\r': value += "\\r"; break;
            default: value.push_back(c);
        }
    }
    return value;
}

std::string xdg_config_home() { return g_get_user_config_dir(); }
std::string xdg_data_home() { return g_get_user_data_dir(); }

std::string self_executable_path() {
    gchar* path = g_file_read_link("/proc/self/exe", nullptr);
    if (!path) return {};
    std::string result(path);
    g_free(path);
    // Linux appends this to the link once the running file has been unlinked, for instance when it
    // was replaced on disk.
    const std::string deleted = " (deleted)";
    if (result.size() > deleted.size() && result.compare(result.size() - deleted.size(), deleted.size(), deleted) == 0)
        result.resize(result.size() - deleted.size());
    return result;
}

Status write_file_atomically(const std::string& path, std::string_view content) {
    gchar* folder = g_path_get_dirname(path.c_str());
    int made = g_mkdir_with_parents(folder, 0700);
    // Saved at once, since the allocation and g_free below may change errno.
    int mkdir_errno = errno;
    std::string temp_template = std::string(folder) + "/.quadrel-XXXXXX";
    g_free(folder);
    if (made != 0) return Erro{std::strerror(mkdir_errno)};

    // Fills in the X's in place, so temp_template then names the real file. Sharing the target's
    // folder keeps the rename within one filesystem.
    int fd = g_mkstemp_full(temp_template.data(), O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) return Erro{std::strerror(errno)};
    const char* data = content.data();
    std::size_t left = content.size();
    while (left > 0) {
        ssize_t written = write(fd, data, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            int saved = written < 0 ? errno : ENOSPC;
            close(fd);
            g_unlink(temp_template.c_str());
            return Erro{std::strerror(saved)};
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    // Flushed before the rename, so a crash should not leave the target's name on missing data.
    int synced = fsync(fd);
    int sync_errno = errno;
    int closed = close(fd);
    if (synced != 0 || closed != 0) {
        int saved = synced != 0 ? sync_errno : errno;
        g_unlink(temp_template.c_str());
        return Erro{std::strerror(saved)};
    }
    if (g_rename(temp_template.c_str(), path.c_str()) != 0) {
        int saved = errno;
        g_unlink(temp_template.c_str());
        return Erro{std::strerror(saved)};
    }
    return {};
}

}  // namespace quadrel::gtk
