#include "platform/gtk/cookie_store.h"

#include <fcntl.h>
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

void keep_cookies(WebKitWebContext* context) {
    std::string folder = website_data_folder();
    if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) {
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
