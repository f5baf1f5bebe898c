#include "platform/gtk/gtk_window.h"


#include "platform/gtk/launcher_entry.h"
#include "platform/gtk/main_thread.h"
#include "platform/gtk/page_watch.h"
#include "platform/gtk/question_dialog.h"
#include "platform/gtk/tray/gtk_tray.h"
#include "platform/gtk/user_actions.h"
#include "platform/gtk/wayland_activation.h"
#include "platform/gtk/window_icon.h"
#include "window/tamanho_inicial.h"

namespace quadrel::gtk {
namespace {

// An undecorated GTK 3 window has no resize border of its own: this band
// along the view's edges starts a resize instead of reaching the page.
constexpr int RESIZE_BAND = 5;

bool edge_at(GtkWidget* view, double x, double y, GdkWindowEdge* edge) {
    int w = gtk_widget_get_allocated_width(view);
    int h = gtk_widget_get_allocated_height(view);
    bool left = x < RESIZE_BAND, right = x >= w - RESIZE_BAND;
    bool top = y < RESIZE_BAND, bottom = y >= h - RESIZE_BAND;
    if (top && left) *edge = GDK_WINDOW_EDGE_NORTH_WEST;
    else if (top && right) *edge = GDK_WINDOW_EDGE_NORTH_EAST;
    else if (bottom && left) *edge = GDK_WINDOW_EDGE_SOUTH_WEST;
    else if (bottom && right) *edge = GDK_WINDOW_EDGE_SOUTH_EAST;
    else if (top) *edge = GDK_WINDOW_EDGE_NORTH;
    else if (bottom) *edge = GDK_WINDOW_EDGE_SOUTH;
    else if (left) *edge = GDK_WINDOW_EDGE_WEST;
    else if (right) *edge = GDK_WINDOW_EDGE_EAST;
    else return false;
    return true;
}

const char* cursor_name(GdkWindowEdge edge) {
    switch (edge) {
        case GDK_WINDOW_EDGE_NORTH_WEST: return "nw-resize";
        case GDK_WINDOW_EDGE_NORTH_EAST: return "ne-resize";
        case GDK_WINDOW_EDGE_SOUTH_WEST: return "sw-resize";
        case GDK_WINDOW_EDGE_SOUTH_EAST: return "se-resize";
        case GDK_WINDOW_EDGE_NORTH: return "n-resize";
        case GDK_WINDOW_EDGE_SOUTH: return "s-resize";
        case GDK_WINDOW_EDGE_WEST: return "w-resize";
        case GDK_WINDOW_EDGE_EAST: return "e-resize";
    }
    return nullptr;
}

Erro missing_window() { return Erro{"A janela não existe mais."}; }

std::string desktop_id() { return g_get_prgname() ? g_get_prgname() : ""; }

// No native message box ever opens; leaving a page is always allowed.
gboolean silence_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer) {
    switch (webkit_script_dialog_get_dialog_type(dialog)) {
        case WEBKIT_SCRIPT_DIALOG_CONFIRM: webkit_script_dialog_confirm_set_confirmed(dialog, FALSE); break;
        case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM: webkit_script_dialog_confirm_set_confirmed(dialog, TRUE); break;
        default: break;
    }
    return TRUE;
}

// The monitor a centred window opens on is the one under the pointer; its
// work area in logical pixels, or no limit when nothing can say.
Tamanho work_area_under_pointer() {
    GdkDisplay* display = gdk_display_get_default();
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    int x = 0, y = 0;
    if (pointer) gdk_device_get_position(pointer, nullptr, &x, &y);
    GdkMonitor* monitor = display ? gdk_display_get_monitor_at_point(display, x, y) : nullptr;
    if (!monitor) return {G_MAXINT, G_MAXINT};
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    return {area.width, area.height};
}

}  // namespace

GtkWebWindow::GtkWebWindow(std::string label)
    : label_(std::move(label)),
      scripts_({[this](const std::string& script) { run_script(script); },
                [this](std::chrono::milliseconds delay) {
                    cancel_load_fallback();
                    auto* weak = new std::weak_ptr<GtkWebWindow>(weak_from_this());
                    load_fallback_ = g_timeout_add_full(
                        G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()),
                        [](gpointer data) -> gboolean {
                            if (auto window = static_cast<std::weak_ptr<GtkWebWindow>*>(data)->lock()) {
                                window->load_fallback_ = 0;
                                if (window->alive()) window->scripts_.prazo_esgotado();
                            }
                            return G_SOURCE_REMOVE;
                        },
                        weak, [](gpointer data) { delete static_cast<std::weak_ptr<GtkWebWindow>*>(data); });
                },
                [this] { cancel_load_fallback(); }}) {}

std::shared_ptr<GtkWebWindow> GtkWebWindow::create(GtkApplication* app, WebKitWebContext* context,
                                                   const ConfiguracaoJanela& config, const IdentidadePagina& identity,
                                                   const std::string& start_url, PageCallSink page_calls,
                                                   WindowEventSink events) {
    std::shared_ptr<GtkWebWindow> window(new GtkWebWindow(config.rotulo));
    window->events_ = std::move(events);
    window->build(app, context, config, identity, start_url, std::move(page_calls));
    return window;
}

void GtkWebWindow::build(GtkApplication* app, WebKitWebContext* context, const ConfiguracaoJanela& config,
                         const IdentidadePagina& identity, const std::string& start_url, PageCallSink page_calls) {
    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_application(window_, app);
    gtk_window_set_title(window_, config.titulo.c_str());
    // A window manager fits a window to the screen; without one the size
    // asked for is the size it gets.
    const Tamanho work = work_area_under_pointer();
    const Tamanho size = tamanho_que_cabe({config.largura, config.altura},
                                          {config.largura_minima, config.altura_minima}, work);
    const Tamanho least = tamanho_que_cabe({config.largura_minima, config.altura_minima}, {0, 0}, work);
    gtk_window_set_default_size(window_, size.largura, size.altura);
    gtk_window_set_decorated(window_, config.decorada);
    if (config.centralizada) gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
    GdkGeometry geometry{};
    geometry.min_width = least.largura;
    geometry.min_height = least.altura;
    gtk_window_set_geometry_hints(window_, nullptr, &geometry, GDK_HINT_MIN_SIZE);

    // The window paints the page's background colour before the web view
    // has anything to show, so there is never a white frame.
    GdkRGBA background{config.fundo.r / 255.0, config.fundo.g / 255.0, config.fundo.b / 255.0, 1.0};
    char css[96];
    g_snprintf(css, sizeof css, "window.quadrel-web-window { background-color: #%02x%02x%02x; }", config.fundo.r,
               config.fundo.g, config.fundo.b);
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css, -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window_)), GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);
    gtk_style_context_add_class(gtk_widget_get_style_context(GTK_WIDGET(window_)), "quadrel-web-window");

    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    WebKitSettings* settings = webkit_settings_new_with_settings(
        "enable-developer-extras", FALSE, "javascript-can-open-windows-automatically", FALSE,
        "enable-write-console-messages-to-stdout", FALSE, nullptr);
    // The engine's own User-Agent, " Quadrel/<version>" at its end: the
    // service tells the desktop program from a browser, and sites that look
    // for the engine still find it.
    webkit_settings_set_user_agent_with_application_details(settings, identity.produto.c_str(),
                                                            identity.versao.c_str());
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                         manager, "settings", settings, nullptr));
    g_object_unref(settings);
    install_page_bridge(manager, view_, label_, std::move(page_calls), identity);
    watch_user_actions(manager, view_);
    g_object_unref(manager);
    webkit_web_view_set_background_color(view_, &background);

    GtkWidget* view_widget = GTK_WIDGET(view_);
    gtk_widget_add_events(view_widget, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
    g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(view_, "script-dialog", G_CALLBACK(silence_dialog), nullptr);
    g_signal_connect(view_widget, "button-press-event", G_CALLBACK(on_button_press), this);
    g_signal_connect(view_widget, "button-release-event", G_CALLBACK(on_button_release), this);
    g_signal_connect(view_widget, "motion-notify-event", G_CALLBACK(on_motion), this);
    g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
    g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus_in), this);
    g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);

    gtk_container_add(GTK_CONTAINER(window_), view_widget);
    gtk_widget_show(view_widget);
    boot_url_ = start_url;
    scripts_.carga_iniciada();
    webkit_web_view_load_uri(view_, start_url.c_str());
    // Only now: decoding the icons must not hold up the engine's processes,
    // which that first load starts. Still before the window is first shown:
    // given after the first page instead, the icon's upload to the X server
    // took a shared-memory segment of its own (2.4 MiB more PSS). Without a
    // badge it cannot fail: no embedded icon just leaves the default one.
    (void)apply_icon(window_, std::nullopt);
    if (config.visivel) gtk_widget_show(GTK_WIDGET(window_));
}

Status GtkWebWindow::on_main(std::function<Status(GtkWebWindow&)> f) {
    if (on_main_thread()) return alive() ? f(*this) : Status(missing_window());
    if (!alive()) return missing_window();
    post_to_main([self = shared_from_this(), f = std::move(f)] {
        // The caller was answered when the work was posted; a late failure
        // has no one left to hear it.
        if (self->alive()) (void)f(*self);
    });
    return {};
}

Status GtkWebWindow::unminimize() {
    return on_main([](GtkWebWindow& w) {
        gtk_window_deiconify(w.window_);
        return Status{};
    });
}

Status GtkWebWindow::show() {
    return on_main([](GtkWebWindow& w) {
        gtk_widget_show(GTK_WIDGET(w.window_));
        return Status{};
    });
}

Status GtkWebWindow::hide() {
    return on_main([](GtkWebWindow& w) {
        gtk_widget_hide(GTK_WIDGET(w.window_));
        return Status{};
    });
}

Status GtkWebWindow::focus() {
    return on_main([](GtkWebWindow& w) {
        gtk_window_present(w.window_);
        return Status{};
    });
}

Result<bool> GtkWebWindow::is_focused() {
    if (!on_main_thread()) return Erro{"Consulta fora da linha principal."};
    if (!alive()) return missing_window();
    return has_focus();
}

bool GtkWebWindow::has_focus() const {
    // A hidden window keeps GTK's last focus state when no window manager
    // takes the focus away; hidden is never focused for the user.
    if (!gtk_widget_get_visible(GTK_WIDGET(window_))) return false;
    if (gtk_window_is_active(window_)) return true;
    // GTK 3 on Wayland learns of the focus from the keyboard only; the
    // compositor's "activated" state says it also on a seat without one.
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_));
    return on_wayland(window_) && gdk_window && (gdk_window_get_state(gdk_window) & GDK_WINDOW_STATE_FOCUSED);
}

void GtkWebWindow::focus_gained() {
    gtk_window_set_urgency_hint(window_, FALSE);
    // The compositor drops its own urgent mark on focus.
    if (attention_asked_) announce_urgent(desktop_id(), false);
    attention_asked_ = false;
}

Status GtkWebWindow::request_attention() {
    return on_main([](GtkWebWindow& w) {
        if (w.has_focus()) return Status{};
        // Both cleared again in focus_gained, once the user has come back.
        w.attention_asked_ = true;
        announce_urgent(desktop_id(), true);
        if (!on_wayland(w.window_)) {
            gtk_window_set_urgency_hint(w.window_, TRUE);
            return Status{};
        }
        return request_wayland_attention(w.window_);
    });
}

Status GtkWebWindow::set_badge(const std::optional<platform::RgbaImage>& image) {
    return on_main([image](GtkWebWindow& w) -> Status {
        // The window icon only shows on X11 desktops; the tray icon shows on
        // every desktop that has a tray.
        QUADREL_TRY(apply_icon(w.window_, image));
        show_badge_in_tray(image);
        announce_badge(desktop_id(), image.has_value());
        return {};
    });
}

Status GtkWebWindow::minimize() {
    return on_main([](GtkWebWindow& w) {
        gtk_window_iconify(w.window_);
        return Status{};
    });
}

Status GtkWebWindow::toggle_maximize() {
    return on_main([](GtkWebWindow& w) {
        if (w.maximized_) gtk_window_unmaximize(w.window_);
        else gtk_window_maximize(w.window_);
        return Status{};
    });
}

Status GtkWebWindow::request_close() {
    // gtk_window_close emits delete-event like the window manager would, so
    // the close goes through the same window-event hook.
    return on_main([](GtkWebWindow& w) {
        gtk_window_close(w.window_);
        return Status{};
    });
}

Status GtkWebWindow::start_dragging() {
    return on_main([](GtkWebWindow& w) {
        // A drag needs the press that asked for it still held; starting one
        // after the release would glue the window to the pointer.
        if (!w.press_.held) return Status{};
        gtk_window_begin_move_drag(w.window_, static_cast<gint>(w.press_.button), static_cast<gint>(w.press_.x_root),
                                   static_cast<gint>(w.press_.y_root), w.press_.time);
        w.press_.held = false;
        return Status{};
    });
}

Result<bool> GtkWebWindow::is_maximized() {
    if (!on_main_thread()) return Erro{"Consulta fora da linha principal."};
    if (!alive()) return missing_window();
    return maximized_;
}

bool GtkWebWindow::evaluate_script(std::string script) {
    if (!alive()) return false;
    auto run = [self = shared_from_this(), script = std::move(script)]() mutable {
        if (self->alive()) self->scripts_.pedir(std::move(script));
    };
    // Always queued, also from the main thread, so that hook calls keep the
    // order in which they were made whatever thread made them.
    post_to_main(std::move(run));
    return true;
}

void GtkWebWindow::run_script(const std::string& script) {
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

void GtkWebWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<GtkWebWindow*>(data);
    if (event == WEBKIT_LOAD_STARTED) self->scripts_.carga_iniciada();
    else if (event == WEBKIT_LOAD_COMMITTED) self->scripts_.documento_chegou();
    else if (event == WEBKIT_LOAD_FINISHED) self->scripts_.carga_terminou();
}

void GtkWebWindow::cancel_load_fallback() {
    if (load_fallback_ != 0) g_source_remove(load_fallback_);
    load_fallback_ = 0;
}

bool GtkWebWindow::navigate(std::string url) {
    if (!alive()) return false;
    post_to_main([self = shared_from_this(), url = std::move(url)] {
        if (!self->alive()) return;
        self->scripts_.carga_iniciada();
        note_load_requested(self->view_, url);
        webkit_web_view_load_uri(self->view_, url.c_str());
    });
    return true;
}

bool GtkWebWindow::show_boot_page() { return navigate(boot_url_); }

void GtkWebWindow::ask(const platform::Question& question, platform::Answered answered) {
    // Always from the loop, so the answer never comes within this call.
    post_to_main([self = shared_from_this(), question, answered = std::move(answered)]() mutable {
        if (!self->alive()) {
            answered(platform::Answer::Dismissed);
            return;
        }
        ask_question(self->window_, question, std::move(answered));
    });
}

Result<std::string> GtkWebWindow::current_url() {
    auto answer = MAIN_LINE.perguntar<Result<std::string>>(
        [self = shared_from_this()]() -> Result<std::string> {
            if (!self->alive()) return missing_window();
            const char* uri = webkit_web_view_get_uri(self->view_);
            if (!uri) return Erro{"A página não tem endereço."};
            return std::string(uri);
        },
        std::chrono::seconds(5));
    return answer ? std::move(*answer) : Result<std::string>(Erro{"A janela não respondeu."});
}

gboolean GtkWebWindow::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<GtkWebWindow*>(data);
    return self->events_ && self->events_(*self, platform::WindowEvent::CloseRequested) ? TRUE : FALSE;
}

void GtkWebWindow::on_destroy(GtkWidget*, gpointer data) {
    auto* self = static_cast<GtkWebWindow*>(data);
    self->alive_ = false;
    self->view_ = nullptr;
}

gboolean GtkWebWindow::on_button_press(GtkWidget* widget, GdkEventButton* event, gpointer data) {
    auto* self = static_cast<GtkWebWindow*>(data);
    GdkWindowEdge edge;
    if (event->type == GDK_BUTTON_PRESS && event->button == GDK_BUTTON_PRIMARY && !self->maximized_ &&
        edge_at(widget, event->x, event->y, &edge)) {
        gtk_window_begin_resize_drag(self->window_, edge, static_cast<gint>(event->button),
                                     static_cast<gint>(event->x_root), static_cast<gint>(event->y_root), event->time);
        return TRUE;
    }
    self->press_ = {event->button, event->x_root, event->y_root, event->time, true};
    return FALSE;
}

gboolean GtkWebWindow::on_button_release(GtkWidget*, GdkEventButton*, gpointer data) {
    static_cast<GtkWebWindow*>(data)->press_.held = false;
    return FALSE;
}

gboolean GtkWebWindow::on_motion(GtkWidget* widget, GdkEventMotion* event, gpointer data) {
    auto* self = static_cast<GtkWebWindow*>(data);
    GdkWindowEdge edge;
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(self->window_));
    if (!gdk_window) return FALSE;
    bool on_edge = !self->maximized_ && edge_at(widget, event->x, event->y, &edge);
    // The page sets its own cursors everywhere else; only the band is ours.
    if (on_edge) {
        GdkCursor* cursor = gdk_cursor_new_from_name(gdk_window_get_display(gdk_window), cursor_name(edge));
        gdk_window_set_cursor(gtk_widget_get_window(widget), cursor);
        if (cursor) g_object_unref(cursor);
        self->edge_cursor_ = true;
        return TRUE;
    }
    if (self->edge_cursor_) {
        gdk_window_set_cursor(gtk_widget_get_window(widget), nullptr);
        self->edge_cursor_ = false;
    }
    return FALSE;
}

gboolean GtkWebWindow::on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
    static_cast<GtkWebWindow*>(data)->focus_gained();
    return FALSE;
}

gboolean GtkWebWindow::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    auto* self = static_cast<GtkWebWindow*>(data);
    self->maximized_ = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    if ((event->changed_mask & GDK_WINDOW_STATE_FOCUSED) && (event->new_window_state & GDK_WINDOW_STATE_FOCUSED))
        self->focus_gained();
    return FALSE;
}

}  // namespace quadrel::gtk
