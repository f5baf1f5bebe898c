#include "platform/gtk/folder_picker.h"

#include <gtk/gtk.h>

#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/main_thread.h"

namespace quadrel::gtk {
namespace {

// Shared by the waiting thread and the dialog's handler on the event loop.
struct Answer {
    std::mutex mutex;
    std::condition_variable settled;
    bool done = false;
    std::optional<std::string> folder;

    void settle(std::optional<std::string> value) {
        {
            std::lock_guard lock(mutex);
            if (done) return;
            done = true;
            folder = std::move(value);
        }
        settled.notify_all();
    }
};

using AnswerRef = std::shared_ptr<Answer>;

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    auto& answer = *static_cast<AnswerRef*>(data);
    std::optional<std::string> folder;
    if (response == GTK_RESPONSE_ACCEPT) {
        // NULL for a place that has no local path (a remote location).
        GCharPtr filename(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)));
        if (filename) {
            GCharPtr valid(g_utf8_make_valid(filename.get(), -1));
            folder = std::string(valid.get());
        }
    }
    answer->settle(std::move(folder));
    // The dialog was kept alive only for this answer.
    g_object_unref(dialog);
}

// Runs when the handler goes with the dialog: a dialog destroyed without an
// answer still releases the waiting thread.
void release_answer(gpointer data, GClosure*) {
    auto* answer = static_cast<AnswerRef*>(data);
    (*answer)->settle(std::nullopt);
    delete answer;
}

}  // namespace

std::optional<std::string> pick_local_folder(const std::string& title) {
    if (on_main_thread()) return std::nullopt;
    auto answer = std::make_shared<Answer>();
    post_to_main([answer, title] {
        GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
            title.c_str(), nullptr, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
        g_signal_connect_data(dialog, "response", G_CALLBACK(on_response), new AnswerRef(answer), release_answer,
                              GConnectFlags(0));
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
    });
    std::unique_lock lock(answer->mutex);
    answer->settled.wait(lock, [&] { return answer->done; });
    return answer->folder;
}

}  // namespace quadrel::gtk
