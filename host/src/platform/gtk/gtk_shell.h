// The desktop side of the program on GTK: the application object with its
// single-instance lock, the configured windows, and the Platform the host
// logic talks to; and what the program's start asks of GTK.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/configuracao.h"
#include "app/janelas_da_casca.h"
#include "platform/gtk/gtk_window.h"
#include "platform/platform.h"
#include "platform/shell.h"
#include "platform/shell_hooks.h"

namespace quadrel::gtk {

using ShellHooks = platform::ShellHooks;

struct BootPage {
    const unsigned char* brotli;
    std::size_t size;
};

class GtkShell final : public platform::Shell {
public:
    // args: the process's arguments, which GApplication reads again.
    GtkShell(Configuracao config, BootPage boot_page, std::vector<std::string> args);
    ~GtkShell() override;

    void set_hooks(ShellHooks hooks) override { hooks_ = std::move(hooks); }
    int run() override;

    std::shared_ptr<platform::Window> find_window(std::string_view label) override;
    void show_notification(const std::string& title, const std::string& body, platform::NotificationDone done) override;
    void run_on_main(std::function<void()> work) override;
    void exit(int code) override;
    Status restart(const Environment& added) override;
    void create_tray(const platform::TraySpec& spec, platform::TrayHandlers handlers,
                     platform::TrayReady ready) override;
    Result<bool> autostart_enabled() override;
    Status enable_autostart() override;
    Status disable_autostart() override;
    void register_url_schemes(const std::vector<std::string>& schemes, SchemesRegistered done) override;
    std::optional<std::string> pick_folder(const std::string& title) override;
    std::string data_folder() override;
    Status open_folder(const std::string& path) override;
    Status open_outside(const std::string& url) override;
    std::string download_folder() override;

private:
    static void on_startup(GApplication*, gpointer self);
    static int on_command_line(GApplication*, GApplicationCommandLine*, gpointer self);
    void create_windows();

    Configuracao config_;
    BootPage boot_page_;
    ShellHooks hooks_;
    GtkApplication* app_ = nullptr;
    std::vector<std::string> original_args_;
    bool setup_done_ = false;
    int exit_code_ = 0;
    JanelasDaCasca<GtkWebWindow> windows_;
};

// The program's start on GTK: the identity as the program's name, the
// renderer chosen and the display opened before the shell.
class GtkStartup final : public platform::Startup {
public:
    GtkStartup(int argc, char** argv) : args_(argv, argv + argc) {}

    std::vector<std::string> arguments() override { return args_; }
    void take_identity(const Configuracao& config) override;
    platform::ShellMade make_shell(const Configuracao& config, const ContextoGerado& context) override;
    void report_fatal(const std::string& line) override;

private:
    std::vector<std::string> args_;
};

}  // namespace quadrel::gtk
