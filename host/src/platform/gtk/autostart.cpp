/*
 * Treats one file as the whole on/off state of starting at login: enabling writes it, disabling
 * unlinks it, and the query only looks for it. All three build the path with the same function, so
 * they agree on which file counts. No state is kept in memory, so a change made outside the
 * program is seen at the next query.
 */
#include "platform/gtk/autostart.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/gtk/desktop_entry.h"

namespace quadrel::gtk {

std::string autostart_entry_path(const std::string& config_home) {
    return config_home + "/autostart/" + AUTOSTART_FILE_NAME;
}

std::string autostart_entry(const std::string& executable) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Quadrel\n"
           "Exec=" + exec_argument(executable) + " --minimized\n"
           "X-GNOME-Autostart-enabled=true\n"
           "NoDisplay=false\n";
}

Result<bool> autostart_present(const std::string& config_home) {
    struct stat info {};
    // stat follows links, so a link whose target is gone reports ENOENT and counts as absent.
    if (stat(autostart_entry_path(config_home).c_str(), &info) == 0) return true;
    // A missing autostart folder, or a file where the folder should be, is
    // just as much "no entry" as a missing file.
    if (errno == ENOENT || errno == ENOTDIR) return false;
    return Erro{std::strerror(errno)};
}

Status enable_autostart_entry(const std::string& config_home, const std::string& executable) {
    // Refused before writing, so an entry already there is not replaced by one without a program
    // to start.
    if (executable.empty()) return Erro{"Não foi possível localizar o executável do programa."};
    return write_file_atomically(autostart_entry_path(config_home), autostart_entry(executable));
}

Status disable_autostart_entry(const std::string& config_home) {
    if (unlink(autostart_entry_path(config_home).c_str()) == 0) return {};
    // The wanted end state already holds, so switching off twice gives no error.
    if (errno == ENOENT || errno == ENOTDIR) return {};
    return Erro{std::strerror(errno)};
}

}  // namespace quadrel::gtk
