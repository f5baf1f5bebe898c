#include "platform/gtk/wayland_activation.h"

#include <gdk/gdkwayland.h>
#include <wayland-client.h>

#include <cstring>
#include <optional>

#include "xdg-activation-v1-client-protocol.h"

namespace quadrel::gtk {
namespace {

// The compositor's activation interface, bound once on a queue of our own
// so that waiting for a token never dispatches GDK's events under its feet.
struct Activation {
    wl_display* display = nullptr;
    wl_event_queue* queue = nullptr;
    xdg_activation_v1* manager = nullptr;
};

void on_global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    auto* activation = static_cast<Activation*>(data);
    if (std::strcmp(interface, xdg_activation_v1_interface.name) == 0 && !activation->manager)
        activation->manager =
            static_cast<xdg_activation_v1*>(wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1));
}

void on_global_remove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener REGISTRY_LISTENER = {on_global, on_global_remove};

// Null when the display is not Wayland or the compositor lacks the protocol.
Activation* activation_for(GdkDisplay* display) {
    static std::optional<Activation> bound;
    if (!GDK_IS_WAYLAND_DISPLAY(display)) return nullptr;
    if (!bound) {
        Activation activation;
        activation.display = gdk_wayland_display_get_wl_display(display);
        activation.queue = wl_display_create_queue(activation.display);
        auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(activation.display));
        wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), activation.queue);
        wl_registry* registry = wl_display_get_registry(wrapper);
        wl_proxy_wrapper_destroy(wrapper);
        wl_registry_add_listener(registry, &REGISTRY_LISTENER, &activation);
        wl_display_roundtrip_queue(activation.display, activation.queue);
        wl_registry_destroy(registry);
        bound = activation;
    }
    return bound->manager ? &*bound : nullptr;
}

void on_token_done(void* data, xdg_activation_token_v1*, const char* token) {
    *static_cast<std::optional<std::string>*>(data) = token;
}

const xdg_activation_token_v1_listener TOKEN_LISTENER = {on_token_done};

}  // namespace

bool on_wayland(GtkWindow* window) { return GDK_IS_WAYLAND_DISPLAY(gtk_widget_get_display(GTK_WIDGET(window))); }

Status request_wayland_attention(GtkWindow* window) {
    Activation* activation = activation_for(gtk_widget_get_display(GTK_WIDGET(window)));
    if (!activation) return Erro{"O compositor não oferece ativação de janelas."};
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
    wl_surface* surface = gdk_window && gtk_widget_get_mapped(GTK_WIDGET(window))
                              ? gdk_wayland_window_get_wl_surface(gdk_window)
                              : nullptr;
    if (!surface) return Erro{"A janela não está na tela."};

    // No input serial: this is a request for attention, not a focus grab the
    // user asked for, and compositors treat it as such.
    std::optional<std::string> token;
    xdg_activation_token_v1* request = xdg_activation_v1_get_activation_token(activation->manager);
    xdg_activation_token_v1_add_listener(request, &TOKEN_LISTENER, &token);
    xdg_activation_token_v1_set_surface(request, surface);
    if (const char* app_id = g_get_prgname()) xdg_activation_token_v1_set_app_id(request, app_id);
    xdg_activation_token_v1_commit(request);
    // The compositor answers a commit before the round trip's own reply;
    // one more round is all a slow answer gets.
    for (int round = 0; round < 2 && !token; ++round)
        if (wl_display_roundtrip_queue(activation->display, activation->queue) < 0) break;
    xdg_activation_token_v1_destroy(request);
    if (!token) return Erro{"O compositor não respondeu ao pedido de ativação."};
    xdg_activation_v1_activate(activation->manager, token->c_str(), surface);
    wl_display_flush(activation->display);
    return {};
}

void use_activation_token(const std::string& token) {
    GdkDisplay* display = gdk_display_get_default();
    if (token.empty() || !display || !GDK_IS_WAYLAND_DISPLAY(display)) return;
    // GDK activates the surface with it at the next gtk_window_present.
    gdk_wayland_display_set_startup_notification_id(display, token.c_str());
}

const std::string& launch_activation_token() {
    static const std::string token = [] {
        const char* value = g_getenv("XDG_ACTIVATION_TOKEN");
        std::string taken = value && g_utf8_validate(value, -1, nullptr) ? value : "";
        g_unsetenv("XDG_ACTIVATION_TOKEN");
        return taken;
    }();
    return token;
}

}  // namespace quadrel::gtk
