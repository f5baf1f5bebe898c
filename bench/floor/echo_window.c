/* The floor of the bridge measures: one GTK window, one WebKitWebView, one
 * script message handler with reply in the page's own world, and nothing
 * else. It answers a message with the message itself, except a string,
 * which it answers with its length in bytes: a large argument then crosses
 * once, as an argument into the host does, and the reply stays small.
 *
 * It also serves the scheme echo-floor: a POST to it has its whole body read
 * into one buffer, as the host reads the body of a call on its own scheme,
 * and is answered with the body's length in bytes. That is the floor of a
 * fetch from the page to the host.
 *
 * Usage: echo_window URL
 */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

static gboolean on_message(WebKitUserContentManager *manager, JSCValue *message,
                           WebKitScriptMessageReply *reply, gpointer data) {
    (void)manager;
    (void)data;
    if (jsc_value_is_string(message)) {
        char *text = jsc_value_to_string(message);
        JSCValue *length = jsc_value_new_number(jsc_value_get_context(message), (double)strlen(text));
        g_free(text);
        webkit_script_message_reply_return_value(reply, length);
        g_object_unref(length);
    } else {
        webkit_script_message_reply_return_value(reply, message);
    }
    return TRUE;
}

// With the body's length known (the engine's stream can seek), one buffer
// of the right size; otherwise it grows as the reads come.
static gssize read_body(GInputStream *stream, char **out) {
    gsize size = 0, capacity = 64 * 1024;
    if (G_IS_SEEKABLE(stream) && g_seekable_can_seek(G_SEEKABLE(stream)) &&
        g_seekable_seek(G_SEEKABLE(stream), 0, G_SEEK_END, NULL, NULL)) {
        capacity = (gsize)g_seekable_tell(G_SEEKABLE(stream)) + 1;
        if (!g_seekable_seek(G_SEEKABLE(stream), 0, G_SEEK_SET, NULL, NULL)) return -1;
    }
    char *buffer = g_malloc(capacity);
    for (;;) {
        if (size == capacity) buffer = g_realloc(buffer, capacity *= 2);
        const gssize n = g_input_stream_read(stream, buffer + size, capacity - size, NULL, NULL);
        if (n < 0) {
            g_free(buffer);
            return -1;
        }
        if (n == 0) break;
        size += (gsize)n;
    }
    *out = buffer;
    return (gssize)size;
}

static void answer(WebKitURISchemeRequest *request, guint status, const char *origin, char *text) {
    const gsize length = strlen(text);
    GInputStream *stream = g_memory_input_stream_new_from_data(text, (gssize)length, g_free);
    WebKitURISchemeResponse *response = webkit_uri_scheme_response_new(stream, (gint64)length);
    webkit_uri_scheme_response_set_status(response, status, NULL);
    webkit_uri_scheme_response_set_content_type(response, "text/plain");
    // The page reads the answer of a request to another scheme only when
    // its origin is named.
    if (origin) {
        SoupMessageHeaders *headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        soup_message_headers_append(headers, "Access-Control-Allow-Origin", origin);
        soup_message_headers_append(headers, "Cache-Control", "no-store");
        webkit_uri_scheme_response_set_http_headers(response, headers);
    }
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

static void on_body(WebKitURISchemeRequest *request, gpointer data) {
    const char *page_origin = data;
    SoupMessageHeaders *headers = webkit_uri_scheme_request_get_http_headers(request);
    const char *origin = headers ? soup_message_headers_get_one(headers, "Origin") : NULL;
    // Only the page this program loads is answered (and named in the answer).
    if (!origin || strcmp(origin, page_origin) != 0 ||
        g_strcmp0(webkit_uri_scheme_request_get_http_method(request), "POST") != 0) {
        answer(request, 403, NULL, g_strdup("refused"));
        return;
    }
    GInputStream *body = webkit_uri_scheme_request_get_http_body(request);
    char *bytes = NULL;
    const gssize length = body ? read_body(body, &bytes) : 0;
    g_free(bytes);
    if (length < 0) {
        answer(request, 500, origin, g_strdup("unreadable body"));
        return;
    }
    answer(request, 200, origin, g_strdup_printf("%" G_GSSIZE_FORMAT, length));
}

// scheme://host[:port] of the page's URL: the only origin the scheme answers.
static char *origin_of(const char *url) {
    GUri *uri = g_uri_parse(url, G_URI_FLAGS_NONE, NULL);
    if (!uri) return NULL;
    char *origin = g_uri_get_port(uri) > 0
        ? g_strdup_printf("%s://%s:%d", g_uri_get_scheme(uri), g_uri_get_host(uri), g_uri_get_port(uri))
        : g_strdup_printf("%s://%s", g_uri_get_scheme(uri), g_uri_get_host(uri));
    g_uri_unref(uri);
    return origin;
}

int main(int argc, char **argv) {
    if (argc != 2) {
        g_printerr("usage: %s URL\n", argv[0]);
        return 2;
    }
    gtk_init(&argc, &argv);
    char *page_origin = origin_of(argv[1]);
    if (!page_origin) {
        g_printerr("not a URL: %s\n", argv[1]);
        return 2;
    }
    WebKitWebContext *context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(context, "echo-floor", on_body, page_origin, NULL);
    webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context),
                                                          "echo-floor");
    WebKitUserContentManager *manager = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, "echo", NULL);
    g_signal_connect(manager, "script-message-with-reply-received::echo", G_CALLBACK(on_message), NULL);

    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1400, 900);
    GtkWidget *view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", manager, NULL));
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
