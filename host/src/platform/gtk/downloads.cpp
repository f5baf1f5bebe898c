#include "platform/gtk/downloads.h"

#include <glib/gstdio.h>

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/user_actions.h"

namespace quadrel::gtk {
namespace {

struct Downloads {
    platform::DownloadEvents events;
};

// The file the host reserved for one download; empty until it has one.
std::string destination_of(WebKitDownload* download) {
    const char* uri = webkit_download_get_destination(download);
    if (!uri) return {};
    GCharPtr path(g_filename_from_uri(uri, nullptr, nullptr));
    return path ? path.get() : "";
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
    auto* downloads = static_cast<Downloads*>(data);
    auto path = downloads->events.destination ? downloads->events.destination(suggested ? suggested : "")
                                              : std::nullopt;
    GCharPtr uri(path ? g_filename_to_uri(path->c_str(), nullptr, nullptr) : nullptr);
    if (!uri) {
        webkit_download_cancel(download);
        return TRUE;
    }
    // The host made the file empty to hold the name; this download replaces
    // only that placeholder.
    webkit_download_set_allow_overwrite(download, TRUE);
    webkit_download_set_destination(download, uri.get());
    return TRUE;
}

void on_failed(WebKitDownload* download, GError* error, gpointer data) {
    // The download cancelled above has been told of already.
    if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER) &&
        !webkit_download_get_destination(download))
        return;
    g_object_set_data(G_OBJECT(download), "quadrel-download-failed", GINT_TO_POINTER(1));
    auto* downloads = static_cast<Downloads*>(data);
    if (downloads->events.failed) downloads->events.failed(destination_of(download));
}

// Also emitted after a failure, which has been reported then.
void on_finished(WebKitDownload* download, gpointer data) {
    if (g_object_get_data(G_OBJECT(download), "quadrel-download-failed")) return;
    auto* downloads = static_cast<Downloads*>(data);
    if (downloads->events.finished) downloads->events.finished(destination_of(download));
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
    // Only the one the user's click in the top-level document asked for;
    // refused before it has a file, so nobody is told of it either.
    WebKitWebView* view = webkit_download_get_web_view(download);
    if (!view || !take_download(view)) {
        webkit_download_cancel(download);
        return;
    }
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), data);
    g_signal_connect(download, "failed", G_CALLBACK(on_failed), data);
    g_signal_connect(download, "finished", G_CALLBACK(on_finished), data);
}

}  // namespace

void watch_downloads(WebKitWebContext* context, platform::DownloadEvents events) {
    g_signal_connect(context, "download-started", G_CALLBACK(on_download_started),
                     new Downloads{std::move(events)});
}

std::string user_download_folder() {
    const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    const char* home = g_get_home_dir();
    // GLib answers the home folder itself for a folder that is not set; the
    // home folder is where a stray file is found last and harms most (a
    // page's ".bashrc"), so a desktop that names none gets ~/Downloads.
    if (folder && g_strcmp0(folder, home) != 0 && g_mkdir_with_parents(folder, 0755) == 0) return folder;
    GCharPtr fallback(g_build_filename(home, "Downloads", nullptr));
    // The user's own folder, made as the desktop makes it (under the umask).
    g_mkdir_with_parents(fallback.get(), 0755);
    return fallback.get();
}

}  // namespace quadrel::gtk
