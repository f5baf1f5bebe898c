#include "platform/gtk/gtk_shell.h"

#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>

#include "platform/gtk/application_object.h"
#include "platform/gtk/autostart.h"
#include "platform/gtk/boot_scheme.h"
#include "platform/gtk/cookie_store.h"
#include "platform/gtk/dark_appearance.h"
#include "platform/gtk/default_handler.h"
#include "platform/gtk/desktop_entry.h"
#include "platform/gtk/downloads.h"
#include "platform/gtk/file_manager.h"
#include "platform/gtk/folder_picker.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/main_thread.h"
#include "platform/gtk/media_permission.h"
#include "platform/gtk/notifications.h"
#include "platform/gtk/page_origin.h"
#include "platform/gtk/page_zoom.h"
#include "platform/gtk/renderer_choice.h"
#include "platform/gtk/spell_checking.h"
#include "platform/gtk/page_watch.h"
#include "platform/gtk/tray/gtk_tray.h"
#include "platform/gtk/url_scheme_registration.h"
#include "platform/gtk/user_icons.h"
#include "platform/gtk/wayland_activation.h"
#include "platform/gtk/window_icon.h"
#include "app/ambiente_reinicio.h"
#include "util/copia_do_pacote.h"

namespace quadrel::gtk {

void GtkStartup::take_identity(const Configuracao& config) {
    // The window class and app id match the desktop entry.
    g_set_prgname(config.identificador.c_str());
    g_set_application_name(config.nome_produto.c_str());
}

platform::ShellMade GtkStartup::make_shell(const Configuracao& config, const ContextoGerado& context) {
    // Before the first WebKit call.
    choose_renderer();
    if (!gtk_init_check(nullptr, nullptr)) return {nullptr, "Display(\"no graphical display could be opened\")"};
    prefer_dark_from_the_start();
    return {std::make_shared<GtkShell>(config, BootPage{context.pagina_inicial_br, context.pagina_inicial_br_tamanho},
                                       args_),
            {}};
}

void GtkStartup::report_fatal(const std::string& line) { std::cerr << line << std::endl; }

GtkShell::GtkShell(Configuracao config, BootPage boot_page, std::vector<std::string> args)
    : config_(std::move(config)), boot_page_(boot_page), original_args_(std::move(args)) {}

GtkShell::~GtkShell() {
    if (app_) g_object_unref(app_);
}

int GtkShell::run() {
    std::vector<char*> argv;
    for (auto& arg : original_args_) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(original_args_.size());
    // Taken before the application's bus threads start: it reads and clears
    // a variable. Called for that side effect; the token is read later.
    (void)launch_activation_token();
    app_ = new_application(config_.identificador.c_str());
    g_signal_connect(app_, "startup", G_CALLBACK(on_startup), this);
    g_signal_connect(app_, "command-line", G_CALLBACK(on_command_line), this);
    int status = g_application_run(G_APPLICATION(app_), argc, argv.data());
    return status != 0 ? status : exit_code_;
}

void GtkShell::on_startup(GApplication* app, gpointer data) {
    auto* self = static_cast<GtkShell*>(data);
    // Hidden windows must not end the application: it lives in the tray.
    g_application_hold(app);
    self->create_windows();
}

int GtkShell::on_command_line(GApplication*, GApplicationCommandLine* command_line, gpointer data) {
    auto* self = static_cast<GtkShell*>(data);
    int argc = 0;
    gchar** argv = g_application_command_line_get_arguments(command_line, &argc);
    std::vector<std::string> args(argv, argv + argc);
    g_strfreev(argv);

    if (!self->setup_done_) {
        self->setup_done_ = true;
        use_activation_token(launch_activation_token());
        if (self->hooks_.setup) self->hooks_.setup();
        // Only after the set-up: where the dark preference has to be given
        // outright, the toolkit parses its theme again (some 18 ms of the main
        // thread), which would hold up the update check and so the probe. Any
        // navigation to the service is queued behind this, so its pages see
        // the dark appearance from their first load.
        insist_on_dark();
        watch_notification_service();
    } else if (self->hooks_.second_launch) {
        // The launcher's permission to come forward, for the window the
        // second launch brings up.
        use_activation_token(handed_over_token(command_line));
        const gchar* cwd = g_application_command_line_get_cwd(command_line);
        self->hooks_.second_launch(args, cwd ? cwd : "");
    }
    return 0;
}

void GtkShell::create_windows() {
    WebKitWebContext* context = webkit_web_context_get_default();
    keep_cookies(context);
    register_boot_scheme(context, boot_page_.brotli, boot_page_.size);
    watch_downloads(context, hooks_.downloads);
    (void)windows_.criar(config_.janelas, [&](const ConfiguracaoJanela& config) -> Result<std::shared_ptr<GtkWebWindow>> {
        std::string start = std::string(BOOT_SCHEME) + "://" + std::string(BOOT_HOST) + "/" + config.pagina_inicial;
        auto window = GtkWebWindow::create(app_, context, config,
                                           IdentidadePagina{config_.nome_produto, config_.versao, "linux"}, start,
                                           hooks_.page_call_sink(), hooks_.window_event_sink());
        enable_page_zoom(window->gtk_window(), window->web_view());
        enable_spell_checking_at_first_key(context, window->web_view());
        if (hooks_.page_events) {
            platform::PageEvents events = hooks_.page_events(config.rotulo);
            answer_permission_requests(window->web_view(), events.media_requested);
            watch_page(window->web_view(), std::move(events));
        } else {
            answer_permission_requests(window->web_view(), nullptr);
        }
        return window;
    });
}

std::shared_ptr<platform::Window> GtkShell::find_window(std::string_view label) { return windows_.achar(label); }

void GtkShell::show_notification(const std::string& title, const std::string& body, platform::NotificationDone done) {
    NotificationSender sender{config_.nome_produto, config_.identificador};
    MAIN_LINE.agora_ou_depois([sender = std::move(sender), title, body, done = std::move(done)]() mutable {
        send_desktop_notification(sender, title, body, std::move(done));
    });
}

void GtkShell::run_on_main(std::function<void()> work) { post_to_main(std::move(work)); }

void GtkShell::exit(int code) {
    exit_code_ = code;
    post_to_main([this] {
        if (app_) g_application_quit(G_APPLICATION(app_));
    });
}

}  // namespace quadrel::gtk

namespace quadrel::gtk {

Status GtkShell::restart(const Environment& added) {
    if (!on_main_thread()) {
        // The new program keeps the priority of the thread that executes it,
        // and the update task's thread runs lowered (and may not raise
        // itself again): the main thread still has the priority the user
        // started the program with.
        auto answer = MAIN_LINE.perguntar<Status>([this, added] { return restart(added); });
        return answer ? *answer : Status(Erro{"Não foi possível reiniciar o programa."});
    }
    // The executable's path as the kernel knows it, so a freshly installed
    // file at the same path is what starts.
    GCharPtr self_path(g_file_read_link("/proc/self/exe", nullptr));
    if (!self_path) return Erro{"Não foi possível localizar o executável do programa."};
    std::string path = self_path.get();
    const std::string deleted = " (deleted)";
    if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
        path.resize(path.size() - deleted.size());
    std::vector<char*> argv;
    for (auto& arg : original_args_) argv.push_back(arg.data());
    argv.push_back(nullptr);
    // A copy of the environment: setenv is not safe while other threads run.
    std::vector<std::string> current;
    GStrvPtr inherited(g_get_environ());
    for (gchar** entry = inherited.get(); entry && *entry; ++entry) current.emplace_back(*entry);
    std::vector<std::string> entries = ambiente_do_reinicio(std::move(current), added);
    std::vector<char*> environment;
    for (auto& entry : entries) environment.push_back(entry.data());
    environment.push_back(nullptr);
    // The single-instance name must be free before the new process asks for it.
    if (GDBusConnection* bus = app_ ? g_application_get_dbus_connection(G_APPLICATION(app_)) : nullptr)
        g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    execve(path.c_str(), argv.data(), environment.data());
    return Erro{std::string("Não foi possível reiniciar o programa: ") + std::strerror(errno)};
}

void GtkShell::create_tray(const platform::TraySpec& wanted, platform::TrayHandlers handlers,
                           platform::TrayReady ready) {
    create_status_notifier_tray(wanted, std::move(handlers), pristine_icons(), std::move(ready));
}

Result<bool> GtkShell::autostart_enabled() { return autostart_present(xdg_config_home()); }
Status GtkShell::enable_autostart() { return enable_autostart_entry(xdg_config_home(), self_executable_path()); }
Status GtkShell::disable_autostart() { return disable_autostart_entry(xdg_config_home()); }
void GtkShell::register_url_schemes(const std::vector<std::string>& schemes, SchemesRegistered done) {
    // On a new home this writes two files with an fsync each: on the main
    // thread that held up the engine's start, which waits for the loop.
    run_off_main([data_home = xdg_data_home(), config_home = xdg_config_home(), executable = self_executable_path(),
                  schemes, done = std::move(done)]() mutable {
        Status registered;
        if (copia_do_gestor_de_pacotes(executable)) {
            // The package's entry is the handler; an entry of ours in the
            // user's folder would only hide it, and outlive the package.
            registered = remove_stale_user_entry(data_home, executable, schemes);
        } else {
            registered = register_url_scheme_handler(data_home, config_home, executable, schemes);
            if (registered) registered = install_user_icons(data_home, embedded::icon_pngs());
        }
        post_to_main([registered = std::move(registered), done = std::move(done)]() mutable {
            done(std::move(registered));
        });
    });
}
std::optional<std::string> GtkShell::pick_folder(const std::string& title) { return pick_local_folder(title); }
std::string GtkShell::data_folder() { return website_data_folder(); }
Status GtkShell::open_folder(const std::string& path) { return open_in_file_manager(path); }
Status GtkShell::open_outside(const std::string& url) { return open_with_default_handler(url); }
std::string GtkShell::download_folder() { return user_download_folder(); }

}  // namespace quadrel::gtk
