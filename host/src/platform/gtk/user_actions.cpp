/*
 * Keeps one UserActions record on each watched view and feeds it from two sides: GTK press
 * handlers reset it, and messages from the isolated world's script mark that the top-level
 * document saw the input. note_navigation then arms a download allowance, which
 * take_response_download or take_download spends. A view without a record gets false from each of
 * the queries, so no download is granted before watch_user_actions has run.
 */
#include "platform/gtk/user_actions.h"

namespace quadrel::gtk {
namespace {

constexpr const char* STATE_KEY = "quadrel-user-actions";
constexpr const char* WORLD = "quadrel-user-actions";
constexpr const char* HANDLER = "quadrelUserAction";

// Capture phase on the window, registered before any page script runs, so
// no page listener can stop it from hearing the event first.
constexpr const char* REPORTER = R"js((() => {
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.quadrelUserAction;
  if (!handler) return;
  const tell = (event) => { if (event.isTrusted) handler.postMessage(''); };
  for (const type of ['mousedown', 'pointerdown', 'touchstart', 'keydown', 'click', 'auxclick'])
    window.addEventListener(type, tell, true);
})();)js";

struct UserActions {
    bool reached_top = false;
    // Stays true after the allowance is spent or withdrawn, until the next press resets the
    // record.
    bool armed_this_press = false;
    bool allowance = false;
    bool response_download = false;
};

UserActions* state_of(WebKitWebView* view) {
    return static_cast<UserActions*>(g_object_get_data(G_OBJECT(view), STATE_KEY));
}

gboolean on_press(GtkWidget* widget, GdkEvent*, gpointer) {
    if (auto* state = state_of(WEBKIT_WEB_VIEW(widget))) *state = UserActions{};
    // FALSE lets the event go on to the web view, so the page still receives the input.
    return FALSE;
}

void on_report(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer view) {
    if (auto* state = state_of(WEBKIT_WEB_VIEW(view))) state->reached_top = true;
}

}  // namespace

void watch_user_actions(WebKitUserContentManager* manager, WebKitWebView* view) {
    g_object_set_data_full(G_OBJECT(view), STATE_KEY, new UserActions{},
                           [](gpointer data) { delete static_cast<UserActions*>(data); });
    webkit_user_content_manager_register_script_message_handler_in_world(manager, HANDLER, WORLD);
    // Tied to the view's lifetime: a manager that outlives the view no longer calls on_report with
    // a dangling pointer. The signal's detail must spell the same name as HANDLER.
    g_signal_connect_object(manager, "script-message-received::quadrelUserAction", G_CALLBACK(on_report), view,
                            GConnectFlags(0));
    WebKitUserScript* script = webkit_user_script_new_for_world(
        REPORTER, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, WORLD, nullptr,
        nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
    g_signal_connect(view, "button-press-event", G_CALLBACK(on_press), nullptr);
    g_signal_connect(view, "key-press-event", G_CALLBACK(on_press), nullptr);
    g_signal_connect(view, "touch-event", G_CALLBACK(on_press), nullptr);
}

bool press_reached_top_document(WebKitWebView* view) {
    auto* state = state_of(view);
    return state && state->reached_top;
}

void note_navigation(WebKitWebView* view, bool user_gesture, bool made_by_top_document) {
    auto* state = state_of(view);
    if (!state) return;
    // For example, a click's navigation arms the allowance and a redirect without a gesture clears
    // it; a second gesture navigation from the same press then finds armed_this_press set and
    // leaves it cleared.
    if (!user_gesture || !made_by_top_document) {
        state->allowance = false;
    } else if (!state->armed_this_press) {
        state->armed_this_press = true;
        state->allowance = true;
    }
}

bool take_response_download(WebKitWebView* view) {
    auto* state = state_of(view);
    if (!state || !state->allowance) return false;
    state->allowance = false;
    // The allowance is gone by the time the download itself begins, so this flag lets
    // take_download recognise the one already granted.
    state->response_download = true;
    return true;
}

void note_page_response(WebKitWebView* view) {
    if (auto* state = state_of(view)) state->allowance = false;
}

bool take_download(WebKitWebView* view) {
    auto* state = state_of(view);
    if (!state) return false;
    if (state->response_download) {
        state->response_download = false;
        return true;
    }
    if (!state->allowance) return false;
    state->allowance = false;
    return true;
}

}  // namespace quadrel::gtk
