// One configured window: a frameless GTK window holding one web view.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/configuracao.h"
#include "platform/gtk/page_bridge.h"
#include "platform/platform.h"
#include "window/fila_scripts.h"

namespace quadrel::gtk {

using WindowEventSink = std::function<bool(platform::Window&, platform::WindowEvent)>;

class GtkWebWindow final : public platform::Window, public std::enable_shared_from_this<GtkWebWindow> {
public:
    // Must be called on the main thread. The window starts hidden unless the
    // configuration says otherwise.
    static std::shared_ptr<GtkWebWindow> create(GtkApplication* app, WebKitWebContext* context,
                                                const ConfiguracaoJanela& config, const IdentidadePagina& identity,
                                                const std::string& start_url, PageCallSink page_calls,
                                                WindowEventSink events);

    std::string label() const override { return label_; }
    bool alive() const { return alive_.load(); }
    GtkWindow* gtk_window() const { return window_; }
    WebKitWebView* web_view() const { return view_; }

    Status unminimize() override;
    Status show() override;
    Status hide() override;
    Status focus() override;
    Result<bool> is_focused() override;
    Status request_attention() override;
    Status set_badge(const std::optional<platform::RgbaImage>& image) override;

    Status minimize() override;
    Status toggle_maximize() override;
    Status request_close() override;
    Status start_dragging() override;
    Result<bool> is_maximized() override;

    bool evaluate_script(std::string script) override;
    bool navigate(std::string url) override;
    Result<std::string> current_url() override;
    bool show_boot_page() override;
    void ask(const platform::Question& question, platform::Answered answered) override;

private:
    explicit GtkWebWindow(std::string label);
    void build(GtkApplication* app, WebKitWebContext* context, const ConfiguracaoJanela& config,
               const IdentidadePagina& identity, const std::string& start_url, PageCallSink page_calls);
    // Runs f here when on the main thread, else queues it; a queued request
    // counts as accepted.
    Status on_main(std::function<Status(GtkWebWindow&)> f);

    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
    static void on_destroy(GtkWidget*, gpointer self);
    static gboolean on_button_press(GtkWidget*, GdkEventButton*, gpointer self);
    static gboolean on_button_release(GtkWidget*, GdkEventButton*, gpointer self);
    static gboolean on_motion(GtkWidget*, GdkEventMotion*, gpointer self);
    static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean on_window_state(GtkWidget*, GdkEventWindowState*, gpointer self);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
    bool has_focus() const;
    // The user came back to the window: what asked for attention is done.
    void focus_gained();
    void run_script(const std::string& script);

    std::string label_;
    std::string boot_url_;
    std::atomic<bool> alive_{true};
    GtkWindow* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    WindowEventSink events_;
    bool maximized_ = false;
    // Attention was asked for and the window has not had the focus since.
    bool attention_asked_ = false;
    bool edge_cursor_ = false;
    // The host's scripts wait for the document they are meant for.
    FilaScripts scripts_;
    // The queue's timer; gone once the document is complete, so an idle
    // window has no timer of ours left to wake it.
    guint load_fallback_ = 0;
    void cancel_load_fallback();

    // The last real button press on the view, for a page-requested drag.
    struct Press {
        guint button = 0;
        gdouble x_root = 0, y_root = 0;
        guint32 time = 0;
        bool held = false;
    } press_;
};

}  // namespace quadrel::gtk
