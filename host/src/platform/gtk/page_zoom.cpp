#include "platform/gtk/page_zoom.h"

#include <cmath>
#include <optional>

#include "window/zoom.h"

namespace quadrel::gtk {
namespace {

// A touchpad sends a wheel turn as many small deltas; one step per this much.
constexpr double SMOOTH_DELTA_PER_STEP = 1.0;
constexpr const char* SMOOTH_DELTA_KEY = "quadrel-zoom-smooth-delta";

bool only_control(guint state) {
    // Shift is left out: on many layouts "+" is itself a shifted key.
    return (state & gtk_accelerator_get_default_mod_mask() & ~GDK_SHIFT_MASK) == GDK_CONTROL_MASK;
}

std::optional<PassoZoom> step_for_key(guint keyval) {
    switch (keyval) {
        case GDK_KEY_plus:
        case GDK_KEY_equal:
        case GDK_KEY_KP_Add: return PassoZoom::Aumentar;
        case GDK_KEY_minus:
        case GDK_KEY_underscore:
        case GDK_KEY_KP_Subtract: return PassoZoom::Diminuir;
        case GDK_KEY_0:
        case GDK_KEY_KP_0: return PassoZoom::Restaurar;
        default: return std::nullopt;
    }
}

void apply(WebKitWebView* view, PassoZoom step) {
    webkit_web_view_set_zoom_level(view, zoom_seguinte(webkit_web_view_get_zoom_level(view), step));
}

gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer view) {
    if (!only_control(event->state)) return FALSE;
    auto step = step_for_key(event->keyval);
    if (!step) return FALSE;
    apply(WEBKIT_WEB_VIEW(view), *step);
    return TRUE;
}

gboolean on_scroll(GtkWidget* widget, GdkEventScroll* event, gpointer) {
    if (!only_control(event->state)) return FALSE;
    auto* view = WEBKIT_WEB_VIEW(widget);
    switch (event->direction) {
        case GDK_SCROLL_UP: apply(view, PassoZoom::Aumentar); break;
        case GDK_SCROLL_DOWN: apply(view, PassoZoom::Diminuir); break;
        case GDK_SCROLL_SMOOTH: {
            auto* pending = static_cast<double*>(g_object_get_data(G_OBJECT(view), SMOOTH_DELTA_KEY));
            *pending += event->delta_y;
            while (std::abs(*pending) >= SMOOTH_DELTA_PER_STEP) {
                // Wheel away from the user (negative delta) grows the page.
                apply(view, *pending < 0 ? PassoZoom::Aumentar : PassoZoom::Diminuir);
                *pending += *pending < 0 ? SMOOTH_DELTA_PER_STEP : -SMOOTH_DELTA_PER_STEP;
            }
            break;
        }
        default: break;
    }
    // Consumed either way: Ctrl + wheel never scrolls the page sideways.
    return TRUE;
}

}  // namespace

void enable_page_zoom(GtkWindow* window, WebKitWebView* view) {
    g_object_set_data_full(G_OBJECT(view), SMOOTH_DELTA_KEY, g_new0(double, 1), g_free);
    g_signal_connect(window, "key-press-event", G_CALLBACK(on_key_press), view);
    g_signal_connect(view, "scroll-event", G_CALLBACK(on_scroll), nullptr);
}

}  // namespace quadrel::gtk
