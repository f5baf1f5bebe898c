/*
 * Shows a question without waiting for it and hands back one answer through a callback. The
 * response path and the destroy path share one heap-allocated Asked, and whichever comes first
 * decides the answer. The destroy connection owns that Asked; the response handler only borrows
 * it.
 */
#include "platform/gtk/question_dialog.h"

#include <string>
#include <utility>

namespace quadrel::gtk {
namespace {

struct Asked {
    platform::Answered answered;

    // The callback is taken out before it runs, so a second call, even one made from inside it,
    // finds nothing to call.
    void answer(platform::Answer answer) {
        if (answered) std::exchange(answered, nullptr)(answer);
    }
};

// The first letter is the button's Alt key.
std::string with_mnemonic(const std::string& label) { return "_" + label; }

void on_response(GtkDialog* dialog, int response, gpointer data) {
    auto* asked = static_cast<Asked*>(data);
    // Escape or the window's close button arrives as GTK_RESPONSE_DELETE_EVENT, neither button,
    // and so counts as Dismissed.
    asked->answer(response == GTK_RESPONSE_ACCEPT   ? platform::Answer::Accepted
                  : response == GTK_RESPONSE_REJECT ? platform::Answer::Refused
                                                    : platform::Answer::Dismissed);
    // Only after the answer: destroying runs the destroy handler, whose Dismissed would otherwise
    // come first.
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

}  // namespace

void ask_question(GtkWindow* parent, const platform::Question& question, platform::Answered answered) {
    // Passed through "%s", so a percent sign in the text is shown, not read as a format.
    GtkWidget* dialog =
        gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                               GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", question.text.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", question.detail.c_str());
    gtk_dialog_add_buttons(GTK_DIALOG(dialog), with_mnemonic(question.refuse).c_str(), GTK_RESPONSE_REJECT,
                           with_mnemonic(question.accept).c_str(), GTK_RESPONSE_ACCEPT, nullptr);
    // Enter alone never says yes.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_REJECT);
    gtk_window_set_title(GTK_WINDOW(dialog), question.title.c_str());
    auto* asked = new Asked{std::move(answered)};
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), asked);
    // Destroyed unanswered (with its window): dismissed. Freed with the dialog.
    g_signal_connect_data(
        dialog, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
            static_cast<Asked*>(data)->answer(platform::Answer::Dismissed);
        }),
        asked, [](gpointer data, GClosure*) { delete static_cast<Asked*>(data); }, GConnectFlags(0));
    gtk_widget_show(dialog);
}

}  // namespace quadrel::gtk
