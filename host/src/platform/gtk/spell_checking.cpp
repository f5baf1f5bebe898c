/*
 * Turns the user's locale names into spelling languages for a web context, directly or at the
 * first key press. Each armed view has its own handler; a mark on the shared context lets the
 * first one do the work, and the others just disconnect.
 */
#include "platform/gtk/spell_checking.h"

#include <string>
#include <vector>

#include "app/idiomas_ortografia.h"

namespace quadrel::gtk {

void enable_spell_checking(WebKitWebContext* context) {
    std::vector<std::string> locale;
    for (const gchar* const* name = g_get_language_names(); *name; ++name) locale.emplace_back(*name);
    std::vector<std::string> languages = idiomas_ortografia(locale);
    std::vector<const gchar*> list;
    // These pointers borrow from languages, which must stay unchanged until the list is handed
    // over; the nullptr ends the array.
    for (const auto& language : languages) list.push_back(language.c_str());
    list.push_back(nullptr);
    webkit_web_context_set_spell_checking_enabled(context, TRUE);
    webkit_web_context_set_spell_checking_languages(context, list.data());
}

namespace {

constexpr const char* GIVEN_KEY = "quadrel-spelling-languages-given";

gboolean on_key_press(GtkWidget* view, GdkEvent*, gpointer context) {
    // The languages once for all views; the key goes on to the page.
    if (!g_object_get_data(G_OBJECT(context), GIVEN_KEY)) {
        g_object_set_data(G_OBJECT(context), GIVEN_KEY, GINT_TO_POINTER(1));
        enable_spell_checking(WEBKIT_WEB_CONTEXT(context));
    }
    // Last: this drops the handler's reference to context.
    g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(on_key_press), context);
    return FALSE;
}

}  // namespace

void enable_spell_checking_at_first_key(WebKitWebContext* context, WebKitWebView* view) {
    // The connection holds its own reference to the context, released when the handler is
    // disconnected or the view goes.
    g_signal_connect_data(view, "key-press-event", G_CALLBACK(on_key_press), g_object_ref(context),
                          [](gpointer context, GClosure*) { g_object_unref(context); }, GConnectFlags(0));
}

}  // namespace quadrel::gtk
