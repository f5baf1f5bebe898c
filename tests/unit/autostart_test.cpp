// Start at login through the XDG autostart entry, with real files in a
// temporary configuration folder.
#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gtk/autostart.h"

namespace quadrel::gtk {
namespace {

// Exercises turning start at login on, off and querying it, against real files. ConfigHome
// supplies a throwaway configuration folder, whose path is passed to the functions under test, so
// the user's own settings stay out of it. exec_argv reads a written entry back into the arguments
// a desktop would launch, which lets the tests compare meaning as well as exact text.
// ReadOnlyFolder provokes file system errors and has to be destroyed before the ConfigHome it
// locks, hence the inner scopes around it.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

bool exists(const std::string& path) { return g_file_test(path.c_str(), G_FILE_TEST_EXISTS); }

// A fresh folder standing in for $XDG_CONFIG_HOME, removed afterwards.
class ConfigHome {
public:
    // g_dir_make_tmp returns an allocated string, or null on failure; path_ then stays empty,
    // which the destructor takes as nothing to remove.
    ConfigHome() {
        gchar* made = g_dir_make_tmp("quadrel-autostart-XXXXXX", nullptr);
        if (made) path_ = made;
        g_free(made);
    }
    ~ConfigHome() {
        if (!path_.empty()) remove_tree(path_);
    }
    const std::string& path() const { return path_; }
    std::string autostart() const { return path_ + "/autostart"; }
    std::string entry() const { return autostart() + "/com.orvalis.quadrel.desktop"; }

private:
    // Deletes depth first, since g_rmdir only removes an empty folder. Errors are ignored, so
    // whatever cannot be deleted simply stays behind.
    static void remove_tree(const std::string& path) {
        // G_FILE_TEST_IS_DIR follows symbolic links, so the second test is what keeps a link to a
        // folder from having its target emptied; the link itself is unlinked below.
        if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR) && !g_file_test(path.c_str(), G_FILE_TEST_IS_SYMLINK)) {
            if (GDir* dir = g_dir_open(path.c_str(), 0, nullptr)) {
                while (const gchar* name = g_dir_read_name(dir)) remove_tree(path + "/" + name);
                g_dir_close(dir);
            }
            g_rmdir(path.c_str());
        } else {
            g_unlink(path.c_str());
        }
    }
    std::string path_;
};

// Makes a folder refuse new and removed entries for as long as it lives.
// Mode 0555 is enough for an ordinary user; root ignores modes, so for root
// the folder also gets the immutable attribute where the file system has it.
class ReadOnlyFolder {
public:
    // Locking may fail without any report: if the folder cannot be opened or its attributes cannot
    // be changed, it stays writable. Callers that depend on the lock ask refuses_writes() first.
    explicit ReadOnlyFolder(std::string path) : path_(std::move(path)) {
        g_chmod(path_.c_str(), 0555);
        // For an ordinary user the mode is already enough, so immutable_ stays false and the
        // destructor only has to restore the mode.
        if (refuses_writes()) return;
        int fd = open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return;
        int flags = 0;
        // The present flags are read first so that the immutable bit is added to them, and so that
        // the destructor can put back exactly what was there.
        if (ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            int immutable = flags | FS_IMMUTABLE_FL;
            if (ioctl(fd, FS_IOC_SETFLAGS, &immutable) == 0) {
                immutable_ = true;
                plain_flags_ = flags;
            }
        }
        close(fd);
    }
    // The attribute goes before the mode, because an immutable folder refuses chmod as well. Left
    // locked, the folder could not be emptied by ConfigHome afterwards.
    ~ReadOnlyFolder() {
        if (immutable_) {
            int fd = open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd >= 0) {
                ioctl(fd, FS_IOC_SETFLAGS, &plain_flags_);
                close(fd);
            }
        }
        g_chmod(path_.c_str(), 0755);
    }
    // Tries to create a file instead of looking at the mode bits, which say nothing about what
    // root may do. Any failure to open counts as a refusal. A probe that succeeds is unlinked
    // again, so the folder's contents end up as they were.
    bool refuses_writes() const {
        std::string probe = path_ + "/.probe";
        int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) return true;
        close(fd);
        g_unlink(probe.c_str());
        return false;
    }

private:
    std::string path_;
    bool immutable_ = false;
    // Holds the original flags only while immutable_ is true.
    int plain_flags_ = 0;
};

// An Exec argument with its field codes expanded for a launch without files
// or links: "%%" is a percent sign, any other code drops out.
std::string expand_field_codes(const std::string& argument) {
    std::string out;
    for (std::size_t i = 0; i < argument.size(); ++i) {
        if (argument[i] != '%') {
            out.push_back(argument[i]);
        } else if (i + 1 < argument.size()) {
            // The increment consumes the letter after the percent sign along with it: "100%%"
            // gives "100%" and "a%fb" gives "ab". A lone "%" at the very end is dropped.
            if (argument[++i] == '%') out.push_back('%');
        }
    }
    return out;
}

// What the desktop will run: the Exec value read back the way a Desktop
// Entry reader does (string unescaping, argument quoting, field codes).
std::vector<std::string> exec_argv(const std::string& entry_path) {
    GKeyFile* file = g_key_file_new();
    std::vector<std::string> argv;
    if (g_key_file_load_from_file(file, entry_path.c_str(), G_KEY_FILE_NONE, nullptr)) {
        gchar* exec = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr);
        gchar** parsed = nullptr;
        if (exec && g_shell_parse_argv(exec, nullptr, &parsed, nullptr))
            for (gchar** p = parsed; *p; ++p) argv.push_back(expand_field_codes(*p));
        // Both frees accept null, so this also serves when the key was absent or the parsing
        // failed.
        g_strfreev(parsed);
        g_free(exec);
    }
    g_key_file_free(file);
    return argv;
}

TEST(Autostart, EnableWritesAnEntryThatRunsTheProgramMinimized) {
    ConfigHome home;
    ASSERT_FALSE(home.path().empty());
    ASSERT_TRUE(enable_autostart_entry(home.path(), "/opt/Meus Programas/orvalis-quadrel").ok());

    // The whole text is compared, so key order and the final line feed count too. The quotes keep
    // the space in the path from splitting it into two arguments.
    EXPECT_EQ(read_file(home.entry()),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Quadrel\n"
              "Exec=\"/opt/Meus Programas/orvalis-quadrel\" --minimized\n"
              "X-GNOME-Autostart-enabled=true\n"
              "NoDisplay=false\n");
}

TEST(Autostart, TheExecLineGivesBackTheExactPathWhateverItHoldsAndOnlyMinimized) {
    // These paths hold characters special to one layer or another: spaces, quotes, "$",
    // backquotes, backslashes and "%". A percent sign written singly would be lost, for instance:
    // "/tmp/100%/orvalis-quadrel" would come back as "/tmp/100orvalis-quadrel", the slash being
    // taken for a field code.
    const std::vector<std::string> paths = {
        "/usr/bin/orvalis-quadrel",
        "/opt/Meus Programas/orvalis-quadrel",
        "/home/joão/Área de Trabalho/orvalis-quadrel",
        "/tmp/a\"b/$HOME/`x`/back\\slash/orvalis-quadrel",
        "/tmp/100%/orvalis-quadrel",
        "/tmp/it's;&|<>*?#()~/orvalis-quadrel",
    };
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        // A new folder for each path, so that an entry from an earlier round cannot satisfy the
        // check.
        ConfigHome home;
        ASSERT_TRUE(enable_autostart_entry(home.path(), path).ok());
        EXPECT_EQ(exec_argv(home.entry()), (std::vector<std::string>{path, "--minimized"}))
            << read_file(home.entry());
    }
}

TEST(Autostart, QueryEnableDisableFollowTheFile) {
    ConfigHome home;
    // No autostart folder at all yet.
    auto query = autostart_present(home.path());
    // A missing folder is a valid answer of "not present", not an error.
    ASSERT_TRUE(query.ok()) << query.mensagem();
    EXPECT_FALSE(query.valor());

    ASSERT_TRUE(enable_autostart_entry(home.path(), "/usr/bin/orvalis-quadrel").ok());
    EXPECT_TRUE(exists(home.entry()));
    query = autostart_present(home.path());
    ASSERT_TRUE(query.ok());
    EXPECT_TRUE(query.valor());

    // Enabling again replaces the entry, which may have been edited or point
    // at an old copy of the program.
    g_file_set_contents(home.entry().c_str(), "[Desktop Entry]\nExec=/old/path\n", -1, nullptr);
    ASSERT_TRUE(enable_autostart_entry(home.path(), "/usr/bin/orvalis-quadrel").ok());
    EXPECT_EQ(exec_argv(home.entry()), (std::vector<std::string>{"/usr/bin/orvalis-quadrel", "--minimized"}));

    ASSERT_TRUE(disable_autostart_entry(home.path()).ok());
    EXPECT_FALSE(exists(home.entry()));
    query = autostart_present(home.path());
    ASSERT_TRUE(query.ok());
    EXPECT_FALSE(query.valor());

    Status again = disable_autostart_entry(home.path());
    EXPECT_TRUE(again.ok()) << "removing an absent entry succeeds: " << again.mensagem();
    // Nothing but the one entry was ever written into the folder.
    GDir* dir = g_dir_open(home.autostart().c_str(), 0, nullptr);
    ASSERT_TRUE(dir);
    // g_dir_read_name leaves out "." and "..", so null on the first read means the folder is
    // empty.
    EXPECT_EQ(g_dir_read_name(dir), nullptr) << "left-over temporary file";
    g_dir_close(dir);
}

TEST(Autostart, OtherProgramsEntriesAreLeftAlone) {
    ConfigHome home;
    ASSERT_EQ(g_mkdir_with_parents(home.autostart().c_str(), 0755), 0);
    const std::string other = home.autostart() + "/outro.desktop";
    ASSERT_TRUE(g_file_set_contents(other.c_str(), "[Desktop Entry]\nExec=outro\n", -1, nullptr));

    ASSERT_TRUE(enable_autostart_entry(home.path(), "/usr/bin/orvalis-quadrel").ok());
    ASSERT_TRUE(disable_autostart_entry(home.path()).ok());
    EXPECT_EQ(read_file(other), "[Desktop Entry]\nExec=outro\n");
}

TEST(Autostart, AReadOnlyFolderGivesTheFileSystemsErrorAndChangesNothing) {
    ConfigHome home;
    ASSERT_EQ(g_mkdir_with_parents(home.autostart().c_str(), 0755), 0);

    {
        ReadOnlyFolder locked(home.autostart());
        // Skipping leaves the whole test, so the second locked block below needs no check of its
        // own.
        if (!locked.refuses_writes()) GTEST_SKIP() << "this file system cannot make a folder read-only for root";
        Status s = enable_autostart_entry(home.path(), "/usr/bin/orvalis-quadrel");
        ASSERT_FALSE(s.ok());
        // The mode bits lead to EACCES and the immutable attribute to EPERM, so either may appear
        // depending on who runs the test. strerror is called here because its text follows the
        // locale.
        const std::vector<std::string> expected = {std::strerror(EACCES), std::strerror(EPERM)};
        EXPECT_NE(std::find(expected.begin(), expected.end(), s.mensagem()), expected.end()) << s.mensagem();
        EXPECT_FALSE(exists(home.entry()));
        auto query = autostart_present(home.path());
        ASSERT_TRUE(query.ok());
        EXPECT_FALSE(query.valor());
    }

    // An entry that cannot be removed stays, and the query still sees it.
    ASSERT_TRUE(enable_autostart_entry(home.path(), "/usr/bin/orvalis-quadrel").ok());
    {
        // Removing a file needs write permission on its folder, not on the file, so locking the
        // folder is enough to keep the entry in place.
        ReadOnlyFolder locked(home.autostart());
        Status s = disable_autostart_entry(home.path());
        ASSERT_FALSE(s.ok());
        EXPECT_FALSE(s.mensagem().empty());
        auto query = autostart_present(home.path());
        ASSERT_TRUE(query.ok());
        EXPECT_TRUE(query.valor());
    }
}

TEST(Autostart, AFileWhereTheFolderShouldBe) {
    ConfigHome home;
    ASSERT_TRUE(g_file_set_contents(home.autostart().c_str(), "not a folder", -1, nullptr));
    // Looking up a path below a regular file fails with ENOTDIR, not ENOENT; the query has to
    // count that as absent too.
    auto query = autostart_present(home.path());
    ASSERT_TRUE(query.ok()) << query.mensagem();
    EXPECT_FALSE(query.valor());
    Status s = enable_autostart_entry(home.path(), "/usr/bin/orvalis-quadrel");
    EXPECT_FALSE(s.ok());
    EXPECT_FALSE(s.mensagem().empty());
    EXPECT_TRUE(disable_autostart_entry(home.path()).ok()) << "there is no entry to remove";
}

TEST(Autostart, WithoutAnExecutablePathNothingIsWritten) {
    ConfigHome home;
    // An empty path has to be refused before the entry is written, since the resulting Exec line
    // would name no program.
    Status s = enable_autostart_entry(home.path(), "");
    ASSERT_FALSE(s.ok());
    EXPECT_FALSE(s.mensagem().empty());
    EXPECT_FALSE(exists(home.entry()));
}

}  // namespace
}  // namespace quadrel::gtk
