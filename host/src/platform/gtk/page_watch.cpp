#include "platform/gtk/page_watch.h"

#include <optional>
#include <string>
#include <string_view>

#include "platform/gtk/page_origin.h"
#include "platform/gtk/page_upload.h"
#include "platform/gtk/user_actions.h"
#include "util/url.h"

namespace quadrel::gtk {
namespace {

constexpr const char* WATCH_KEY = "quadrel-page-watch";

// How long a load the host asked for may take to begin, and how many times it
// is asked for again. The engine, given a load while the one before it still
// waits for the web process, now and then drops both without a word: no
// start, no failure, and a window that stays empty. A new request of the same
// address is taken; after the last, the host's own recovery takes over.
constexpr guint LOAD_START_WAIT_MS = 5000;
constexpr int LOAD_START_TRIES = 3;

struct Watch {
    WebKitWebView* view = nullptr;
    platform::PageEvents events;
    // One report per load: a TLS refusal may also end as a plain failure.
    bool failure_reported = false;
    // Armed while a load waits for its document's first bytes.
    guint answer_timer = 0;
    std::string requested;
    // Whether the main frame's load under way is the window's own (the
    // host's navigation, a reload, history) rather than the page's.
    bool window_load = false;
    // The main frame's load under way began at this address.
    std::string load_started_at;
    // An answer dropped above, told to the host when its load has ended.
    std::optional<platform::DocumentAnswer> refused;
    // Armed from the host's request of a load until the engine says anything
    // of it (see LOAD_START_WAIT_MS).
    guint start_timer = 0;
    int start_tries = 0;

    ~Watch() {
        disarm();
        stop_start_watch();
    }
    void disarm() {
        if (answer_timer != 0) g_source_remove(answer_timer);
        answer_timer = 0;
    }
    void stop_start_watch() {
        if (start_timer != 0) g_source_remove(start_timer);
        start_timer = 0;
    }
};

bool is_boot_page(const std::string& uri) {
    auto url = analisar_url(uri);
    return url && url->esquema == BOOT_SCHEME && url->host == BOOT_HOST;
}

// The bridge's own scheme answers every load itself, a refusal to all but the
// relay's posts; a page (or its frame) that loads it gets that answer, as it
// always has, and never a silent stop that would leave its load unfinished.
bool is_upload_scheme(WebKitNavigationAction* action) {
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    auto url = analisar_url(uri ? uri : "");
    return url && url->esquema == UPLOAD_SCHEME;
}

platform::Navigation describe(WebKitWebView* view, WebKitNavigationAction* action, bool new_window) {
    platform::Navigation navigation;
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    navigation.url = uri ? uri : "";
    navigation.user_gesture = webkit_navigation_action_is_user_gesture(action);
    navigation.local = is_boot_page(navigation.url);
    // The engine names no frame: only a gesture that came from an input the
    // top-level document itself received is taken for that document's.
    navigation.main_frame = navigation.user_gesture && press_reached_top_document(view);
    const char* page = webkit_web_view_get_uri(view);
    navigation.page_url = page ? page : "";
    navigation.page_local = is_boot_page(navigation.page_url);
    using Kind = platform::Navigation::Kind;
    if (new_window) navigation.kind = Kind::NewWindow;
    else if (webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
             navigation.user_gesture && !webkit_navigation_action_is_redirect(action))
        navigation.kind = Kind::Clicked;
    else navigation.kind = Kind::PageMade;
    return navigation;
}

// What the engine does with a response it is not told otherwise.
bool becomes_download(WebKitResponsePolicyDecision* decision) {
    if (!webkit_response_policy_decision_is_mime_type_supported(decision)) return true;
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
    SoupMessageHeaders* headers = response ? webkit_uri_response_get_http_headers(response) : nullptr;
    const char* disposition = headers ? soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
    return disposition && g_ascii_strncasecmp(disposition, "attachment", 10) == 0;
}

// A download only as the top-level document's answer to the user's click:
// never a frame's (a hidden one saved files unasked), never a script's on
// its own, and one per click.
gboolean decide_response(WebKitWebView* view, WebKitResponsePolicyDecision* decision) {
    const bool top = webkit_response_policy_decision_is_main_frame_main_resource(decision);
    if (!becomes_download(decision)) {
        if (top) note_page_response(view);
        return FALSE;  // the engine shows it
    }
    if (top && take_response_download(view)) webkit_policy_decision_download(WEBKIT_POLICY_DECISION(decision));
    else webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
    return TRUE;
}

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
        return decide_response(view, WEBKIT_RESPONSE_POLICY_DECISION(decision));
    // A new window goes on to "create", where the host hears of it once,
    // however the engine got there.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    auto* watch = static_cast<Watch*>(data);
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    if (is_upload_scheme(action)) {
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    const platform::Navigation navigation = describe(view, action, false);
    if (watch->events.navigation && watch->events.navigation(navigation)) {
        // A redirection carries on the navigation it redirects.
        if (!webkit_navigation_action_is_redirect(action))
            note_navigation(view, navigation.user_gesture, navigation.main_frame);
        webkit_policy_decision_use(decision);
    } else {
        // Refused here: the engine has answered the request, with no load.
        if (navigation.main_frame) watch->stop_start_watch();
        webkit_policy_decision_ignore(decision);
    }
    return TRUE;
}

// target="_blank", window.open. No second view is ever made:
// the page's window.open gets null.
GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer data) {
    auto* watch = static_cast<Watch*>(data);
    // The answer says whether to show the page; a new window is never made,
    // so only the side effects (a link handed out) count.
    if (watch->events.navigation) (void)watch->events.navigation(describe(view, action, true));
    return nullptr;
}

// Errors that are no failure of the address: a load replaced by another, a
// navigation refused by the policy above or turned into a download.
bool is_interruption(const GError* error) {
    return g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
           g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
           g_error_matches(error, WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD);
}

bool is_timeout(const GError* error) {
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) return true;
    std::string message = minusculas(error && error->message ? error->message : "");
    return message.find("timed out") != std::string::npos;
}

void report_failure(Watch* watch, const char* uri, bool timed_out) {
    if (watch->failure_reported || !watch->events.load_failed) return;
    watch->failure_reported = true;
    watch->events.load_failed({uri ? uri : "", timed_out});
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
    static_cast<Watch*>(data)->disarm();
    static_cast<Watch*>(data)->stop_start_watch();
    if (is_interruption(error)) return FALSE;
    report_failure(static_cast<Watch*>(data), uri, is_timeout(error));
    return TRUE;  // no engine error page
}

gboolean on_tls_failed(WebKitWebView*, gchar* uri, GTlsCertificate*, GTlsCertificateFlags, gpointer data) {
    report_failure(static_cast<Watch*>(data), uri, false);
    return TRUE;
}

gboolean on_answer_late(gpointer data) {
    auto* watch = static_cast<Watch*>(data);
    watch->answer_timer = 0;
    const char* uri = webkit_web_view_get_uri(watch->view);
    std::string url = uri && *uri ? uri : watch->requested;
    // Ends the request, so the server's connection is not held either; the
    // engine reports that as an interruption, which is no failure of its own.
    webkit_web_view_stop_loading(watch->view);
    report_failure(watch, url.c_str(), true);
    return G_SOURCE_REMOVE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* watch = static_cast<Watch*>(data);
    watch->stop_start_watch();
    if (event == WEBKIT_LOAD_STARTED || event == WEBKIT_LOAD_REDIRECTED) {
        // A redirection's target gets the whole time again.
        if (event == WEBKIT_LOAD_STARTED) {
            watch->failure_reported = false;
            watch->refused.reset();
            const char* uri = webkit_web_view_get_uri(watch->view);
            watch->load_started_at = uri ? uri : "";
        }
        watch->disarm();
        if (watch->events.answer_limit.count() > 0)
            watch->answer_timer = g_timeout_add(static_cast<guint>(watch->events.answer_limit.count()),
                                                on_answer_late, watch);
    } else {
        // Committed: the document is arriving, and how long it takes to
        // finish is the page's business (a slow image must not end it).
        watch->disarm();
        if (event == WEBKIT_LOAD_FINISHED && watch->refused) {
            platform::DocumentAnswer refused = std::move(*watch->refused);
            watch->refused.reset();
            if (watch->events.document_refused) watch->events.document_refused(refused);
        }
    }
}

void on_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;  // never asked for by this program
    auto* watch = static_cast<Watch*>(data);
    watch->disarm();
    watch->stop_start_watch();
    const char* uri = webkit_web_view_get_uri(view);
    if (watch->events.page_ended) watch->events.page_ended(uri ? uri : "");
}

// The engine writes the host's "http://host:port" with its path's slash.
bool same_address(const std::string& requested, std::string_view uri) {
    if (requested.empty()) return false;
    return uri == requested || (uri.size() == requested.size() + 1 && uri.starts_with(requested) && uri.back() == '/');
}

// Noted before the policy above decides, so that its code stays as it is.
// Redirects keep what the load they continue was.
gboolean on_navigation_noted(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                             gpointer data) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    auto* watch = static_cast<Watch*>(data);
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    if (webkit_navigation_action_is_redirect(action)) return FALSE;
    // Frames ask too, but only once the main frame's document has had its
    // answer; the main frame's next load overwrites what they leave here.
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    switch (webkit_navigation_action_get_navigation_type(action)) {
        case WEBKIT_NAVIGATION_TYPE_RELOAD:
        case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD: watch->window_load = true; break;
        case WEBKIT_NAVIGATION_TYPE_OTHER:
            watch->window_load = uri && same_address(watch->requested, uri);
            break;
        default: watch->window_load = false; break;
    }
    return FALSE;
}

gboolean on_document_answer(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                            gpointer data) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* watch = static_cast<Watch*>(data);
    auto* answer_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (!watch->events.document_answer || !webkit_response_policy_decision_is_main_frame_main_resource(answer_decision))
        return FALSE;
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(answer_decision);
    const char* uri = response ? webkit_uri_response_get_uri(response) : nullptr;
    platform::DocumentAnswer answer;
    answer.url = uri ? uri : "";
    answer.status = response ? static_cast<int>(webkit_uri_response_get_status_code(response)) : 0;
    answer.download = becomes_download(answer_decision);
    answer.window_load = watch->window_load;
    answer.started_at = watch->load_started_at;
    if (watch->events.document_answer(answer)) return FALSE;  // the engine's own choice
    watch->refused = std::move(answer);
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

// Taken before the page sees them: a page that swallows every key, or one
// that is only a server's bare text, must not keep the user from the way back.
gboolean on_reload_key(GtkWidget*, GdkEventKey* event, gpointer view) {
    auto* watch = static_cast<Watch*>(g_object_get_data(G_OBJECT(view), WATCH_KEY));
    if (!watch) return FALSE;
    const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
    const bool f5 = event->keyval == GDK_KEY_F5 && modifiers == 0;
    const bool ctrl_r = (event->keyval == GDK_KEY_r || event->keyval == GDK_KEY_R) && modifiers == GDK_CONTROL_MASK;
    if ((!f5 && !ctrl_r) || !watch->events.reload_requested) return FALSE;
    watch->events.reload_requested();
    return TRUE;
}

gboolean on_load_not_started(gpointer data);

void watch_load_start(Watch* watch) {
    watch->stop_start_watch();
    watch->start_timer = g_timeout_add(LOAD_START_WAIT_MS, on_load_not_started, watch);
}

gboolean on_load_not_started(gpointer data) {
    auto* watch = static_cast<Watch*>(data);
    watch->start_timer = 0;
    if (++watch->start_tries >= LOAD_START_TRIES) {
        // Still nothing: the load is as good as timed out, and the host shows
        // its card, from which the user (or the host) starts again.
        report_failure(watch, watch->requested.c_str(), true);
        return G_SOURCE_REMOVE;
    }
    webkit_web_view_load_uri(watch->view, watch->requested.c_str());
    watch_load_start(watch);
    return G_SOURCE_REMOVE;
}

}  // namespace

void note_load_requested(WebKitWebView* view, const std::string& url) {
    auto* watch = static_cast<Watch*>(g_object_get_data(G_OBJECT(view), WATCH_KEY));
    if (!watch) return;
    watch->requested = url;
    watch->start_tries = 0;
    watch_load_start(watch);
}

void watch_page(WebKitWebView* view, platform::PageEvents events) {
    auto* watch = new Watch;
    watch->view = view;
    watch->events = std::move(events);
    // The watch goes with the view.
    g_object_set_data_full(G_OBJECT(view), WATCH_KEY, watch,
                           [](gpointer data) { delete static_cast<Watch*>(data); });
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_navigation_noted), watch);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_document_answer), watch);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), watch);
    // On the window, which hears a key before whichever of its widgets has
    // the focus; undone when the view goes.
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
    g_signal_connect_object(gtk_widget_is_toplevel(top) ? top : GTK_WIDGET(view), "key-press-event",
                            G_CALLBACK(on_reload_key), view, GConnectFlags(0));
    g_signal_connect(view, "create", G_CALLBACK(on_create), watch);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), watch);
    g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), watch);
    g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(on_tls_failed), watch);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_process_terminated), watch);
}

}  // namespace quadrel::gtk
