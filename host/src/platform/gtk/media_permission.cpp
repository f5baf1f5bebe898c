#include "platform/gtk/media_permission.h"

#include <deque>

#include "platform/gtk/capture_devices.h"
#include "platform/gtk/gobject_ptr.h"

namespace quadrel::gtk {
namespace {

constexpr const char* ASKER_KEY = "quadrel-media-asker";

struct Waiting {
    GObjectPtr<WebKitPermissionRequest> request;
    PedidoMidia pedido;
};

// Requests wait in turn for the one dialog; an answer may settle the ones
// behind it (the same devices asked for twice) without a second question.
struct Asker {
    GtkWindow* window;
    PermissoesMidia permissions;
    std::deque<Waiting> waiting;
    GtkWidget* dialog = nullptr;

    ~Asker() {
        if (dialog) {
            g_signal_handlers_disconnect_by_data(dialog, this);
            gtk_widget_destroy(dialog);
        }
        // Requests still waiting are refused by the engine as they are released.
    }

    void ask_next();
};

void settle(WebKitPermissionRequest* request, bool allow) {
    if (allow) webkit_permission_request_allow(request);
    else webkit_permission_request_deny(request);
}

void on_response(GtkDialog* dialog, int response, gpointer data) {
    auto* asker = static_cast<Asker*>(data);
    Waiting answered = std::move(asker->waiting.front());
    asker->waiting.pop_front();
    bool allowed = response == GTK_RESPONSE_ACCEPT;
    // Closing the dialog without choosing refuses this request only.
    if (response == GTK_RESPONSE_ACCEPT || response == GTK_RESPONSE_REJECT)
        asker->permissions.lembrar(answered.pedido, allowed);
    settle(answered.request.get(), allowed);
    gtk_widget_destroy(GTK_WIDGET(dialog));
    asker->ask_next();
}

void Asker::ask_next() {
    while (!dialog && !waiting.empty()) {
        Waiting& next = waiting.front();
        DecisaoMidia decision = permissions.consultar(next.pedido);
        if (decision != DecisaoMidia::Perguntar) {
            settle(next.request.get(), decision == DecisaoMidia::Permitir);
            waiting.pop_front();
            continue;
        }
        std::string question = PermissoesMidia::pergunta(next.pedido);
        dialog = gtk_message_dialog_new(window, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                        GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", question.c_str());
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog),
                                                 "A resposta vale até você sair do programa.");
        gtk_dialog_add_buttons(GTK_DIALOG(dialog), "_Negar", GTK_RESPONSE_REJECT, "_Permitir", GTK_RESPONSE_ACCEPT,
                               nullptr);
        // Enter alone never turns a camera on.
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_REJECT);
        gtk_window_set_title(GTK_WINDOW(dialog), MEDIA_DIALOG_TITLE);
        g_signal_connect(dialog, "response", G_CALLBACK(on_response), this);
        // The window takes its dialog along when it goes (destroy with parent).
        g_signal_connect(dialog, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                             static_cast<Asker*>(data)->dialog = nullptr;
                         }),
                         this);
        gtk_widget_show(dialog);
    }
}

gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer data) {
    auto* asker = static_cast<Asker*>(data);
    const char* uri = webkit_web_view_get_uri(view);
    std::string address = uri ? uri : "";
    if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
        auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
        // Screen capture is not offered; a camera request never widens to it.
        if (webkit_user_media_permission_is_for_display_device(media)) {
            webkit_permission_request_deny(request);
            return TRUE;
        }
        PedidoMidia pedido{address, webkit_user_media_permission_is_for_video_device(media) != FALSE,
                           webkit_user_media_permission_is_for_audio_device(media) != FALSE};
        asker->waiting.push_back({GObjectPtr<WebKitPermissionRequest>(WEBKIT_PERMISSION_REQUEST(g_object_ref(request))),
                                  std::move(pedido)});
        asker->ask_next();
        return TRUE;
    }
    // The devices' names let the user pick a camera; a page learns them only
    // once it was allowed one.
    if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request) && asker->permissions.algum_permitido(address)) {
        webkit_permission_request_allow(request);
        return TRUE;
    }
    webkit_permission_request_deny(request);
    return TRUE;
}

}  // namespace

void answer_permission_requests(GtkWindow* window, WebKitWebView* view, PermissoesMidia permissions) {
    if (simulated_capture_devices())
        webkit_settings_set_enable_mock_capture_devices(webkit_web_view_get_settings(view), TRUE);
    auto* asker = new Asker{window, std::move(permissions), {}, nullptr};
    g_object_set_data_full(G_OBJECT(view), ASKER_KEY, asker, [](gpointer p) { delete static_cast<Asker*>(p); });
    g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), asker);
}

}  // namespace quadrel::gtk
