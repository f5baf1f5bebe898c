#include "platform/gtk/spell_checking.h"

#include <string>
#include <vector>

#include "platform/gtk/gobject_ptr.h"

#include "app/idiomas_ortografia.h"

namespace quadrel::gtk {

void enable_spell_checking(WebKitWebContext* context) {
    std::vector<std::string> locale;
    for (const gchar* const* name = g_get_language_names(); *name; ++name) locale.emplace_back(*name);
    std::vector<std::string> languages = idiomas_ortografia(locale);
    std::vector<const gchar*> list;
    for (const auto& language : languages) list.push_back(language.c_str());
    list.push_back(nullptr);
    webkit_web_context_set_spell_checking_enabled(context, TRUE);
    webkit_web_context_set_spell_checking_languages(context, list.data());
}

namespace {

constexpr guint SETTLE_MS = 1000;
constexpr const char* STATE_KEY = "quadrel-spelling-pending";

// Lives as long as the view, or until the languages are given.
struct Pending {
    GObjectPtr<WebKitWebContext> context;
    std::string skipped_prefix;
    WebKitWebView* view = nullptr;
    gulong load_handler = 0;
    gulong key_handler = 0;
    guint timer = 0;

    ~Pending() {
        if (timer) g_source_remove(timer);
    }
};

// Frees pending: nothing of it may be touched afterwards.
void give_languages(Pending* pending) {
    GObjectPtr<WebKitWebContext> context(WEBKIT_WEB_CONTEXT(g_object_ref(pending->context.get())));
    WebKitWebView* view = pending->view;
    g_signal_handler_disconnect(view, pending->load_handler);
    g_signal_handler_disconnect(view, pending->key_handler);
    g_object_set_data(G_OBJECT(view), STATE_KEY, nullptr);
    enable_spell_checking(context.get());
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* pending = static_cast<Pending*>(data);
    if (event != WEBKIT_LOAD_FINISHED || pending->timer) return;
    const gchar* uri = webkit_web_view_get_uri(view);
    if (!uri || g_ascii_strncasecmp(uri, pending->skipped_prefix.c_str(), pending->skipped_prefix.size()) == 0)
        return;
    // The page's first frames are composed through this process's loop
    // too: a stall right at the load's end would hold them back.
    pending->timer = g_timeout_add_full(
        G_PRIORITY_LOW, SETTLE_MS,
        [](gpointer data) -> gboolean {
            auto* pending = static_cast<Pending*>(data);
            pending->timer = 0;
            give_languages(pending);
            return G_SOURCE_REMOVE;
        },
        pending, nullptr);
}

// Whoever types before then waits once for the dictionaries, and what they
// type is checked.
gboolean on_key_press(GtkWidget*, GdkEvent*, gpointer data) {
    give_languages(static_cast<Pending*>(data));
    return FALSE;
}

}  // namespace

void enable_spell_checking_after_first_page(WebKitWebContext* context, WebKitWebView* view,
                                            const std::string& skipped_scheme) {
    auto* pending = new Pending{GObjectPtr<WebKitWebContext>(WEBKIT_WEB_CONTEXT(g_object_ref(context))),
                                skipped_scheme + ":", view};
    pending->load_handler = g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), pending);
    pending->key_handler = g_signal_connect(view, "key-press-event", G_CALLBACK(on_key_press), pending);
    g_object_set_data_full(G_OBJECT(view), STATE_KEY, pending, [](gpointer data) { delete static_cast<Pending*>(data); });
}

}  // namespace quadrel::gtk
