#include "platform/gtk/file_manager.h"

#include <gio/gio.h>

#include "platform/gtk/gobject_ptr.h"

namespace quadrel::gtk {

Status open_in_file_manager(const std::string& path) {
    // A file:// URI holds only absolute paths.
    GCharPtr absolute;
    if (!g_path_is_absolute(path.c_str())) {
        GCharPtr current(g_get_current_dir());
        absolute.reset(g_build_filename(current.get(), path.c_str(), nullptr));
    }
    GError* raw_error = nullptr;
    GCharPtr uri(g_filename_to_uri(absolute ? absolute.get() : path.c_str(), nullptr, &raw_error));
    // Owns the conversion's error, if there is one. On success raw_error is still null, as GLib
    // requires before it is passed again.
    GErrorPtr error(raw_error);
    if (!uri) return Erro{error->message};
    if (!g_app_info_launch_default_for_uri(uri.get(), nullptr, &raw_error)) {
        error.reset(raw_error);
        return Erro{error->message};
    }
    return {};
}

}  // namespace quadrel::gtk
