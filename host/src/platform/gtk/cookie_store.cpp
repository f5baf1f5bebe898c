#include "platform/gtk/cookie_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

#include "platform/gtk/gobject_ptr.h"

namespace quadrel::gtk {

std::string website_data_folder() {
    // The engine's own choice for the default profile; the cookie file goes
    // beside it rather than in a folder of its own.
    GCharPtr folder(g_build_filename(g_get_user_data_dir(), g_get_prgname(), nullptr));
    return folder.get();
}

namespace {

// The program's own folders hold its cookies, the site data of the user's
// account, the cache of what the pages showed, and the backup folders the
// user picked: the user's alone. Made here, before the engine makes them
// 0755; one an earlier run left open is closed too, when it is the user's
// own folder (never a link).
int make_private_folder(const std::string& folder) {
    if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) return -1;
    struct stat info {};
    if (lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
        (info.st_mode & 077) != 0)
        chmod(folder.c_str(), info.st_mode & 0700);
    return 0;
}

}  // namespace

void keep_cookies(WebKitWebContext* context) {
    GCharPtr cache(g_build_filename(g_get_user_cache_dir(), g_get_prgname(), nullptr));
    make_private_folder(cache.get());
    std::string folder = website_data_folder();
    if (make_private_folder(folder) != 0) {
        std::cerr << "cookies não serão guardados: " << folder << ": " << std::strerror(errno) << std::endl;
        return;
    }
    GCharPtr file(g_build_filename(folder.c_str(), "cookies.sqlite", nullptr));
    // Login cookies are as good as a password: the store is the user's
    // alone, also where the engine made the folder readable to others. The
    // engine writes into an empty file as into a new one.
    int fd = open(file.get(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) close(fd);
    WebKitCookieManager* cookies =
        webkit_website_data_manager_get_cookie_manager(webkit_web_context_get_website_data_manager(context));
    webkit_cookie_manager_set_persistent_storage(cookies, file.get(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
}

}  // namespace quadrel::gtk
