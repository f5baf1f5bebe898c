/* The floor of the bridge measures: one GTK window, one WebKitWebView, one
 * script message handler with reply in the page's own world, and nothing
 * else. It answers a message with the message itself, except a string,
 * which it answers with its length in bytes: a large argument then crosses
 * once, as an argument into the host does, and the reply stays small.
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

int main(int argc, char **argv) {
    if (argc != 2) {
        g_printerr("usage: %s URL\n", argv[0]);
        return 2;
    }
    gtk_init(&argc, &argv);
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
