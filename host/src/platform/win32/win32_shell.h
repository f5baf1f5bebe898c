// The desktop side of the program on Windows: identity, the single-instance
// lock, the configured windows, the tray, and the Platform the host logic
// talks to. The message loop runs on the thread that calls run().
#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/configuracao.h"
#include "app/janelas_da_casca.h"
#include "platform/platform.h"
#include "platform/shell.h"
#include "platform/shell_hooks.h"
#include "platform/win32/single_instance.h"
#include "platform/win32/tray/win32_tray.h"
#include "platform/win32/webview_loader.h"
#include "platform/win32/win32_window.h"

namespace quadrel::win32 {

// Before any window exists: the identity the taskbar groups the windows
// under and that notifications are shown as.
void take_identity(const std::string& identifier);

// The process's arguments in UTF-8, the program's path first.
std::vector<std::string> command_line_arguments();

// The argument with which a launch asks the running copy to quit, as "Sair"
// does: what the installer uses to end the copy it must replace. A launch
// with it never starts the program itself.
inline constexpr const char* QUIT_ARGUMENT = "--sair";
bool asks_to_quit(const std::vector<std::string>& args);

class Win32Shell final : public platform::Shell {
public:
    Win32Shell(Configuracao config, std::vector<std::string> args);
    ~Win32Shell() override;

    void set_hooks(platform::ShellHooks hooks) override { hooks_ = std::move(hooks); }
    // The engine's environment maker, from the loader that stays loaded
    // while run() runs; without one the windows get no web view.
    void set_web_engine(MotorWeb::CriarAmbiente create) { create_environment_ = create; }

    // A launch that only asks the running copy to quit returns 0 at once.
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
    Status create_windows();
    void handed_over(Handover launch);
    HWND main_window_handle();

    Configuracao config_;
    platform::ShellHooks hooks_;
    std::vector<std::string> original_args_;
    HICON icon_ = nullptr;
    int exit_code_ = 0;
    MotorWeb::CriarAmbiente create_environment_ = nullptr;
    std::unique_ptr<SingleInstance> instance_;
    std::shared_ptr<Win32Tray> tray_;
    JanelasDaCasca<Win32Window> windows_;
};

// The program's start on Windows: the application user model identity, and
// the web engine's loader before the shell. Without the engine the user is
// told what is missing and no window opens.
class Win32Startup final : public platform::Startup {
public:
    std::vector<std::string> arguments() override { return command_line_arguments(); }
    void take_identity(const Configuracao& config) override { win32::take_identity(config.identificador); }
    platform::ShellMade make_shell(const Configuracao& config, const ContextoGerado& context) override;
    void report_fatal(const std::string& line) override;

private:
    // Kept loaded while the shell runs: the view uses it.
    std::optional<MotorWeb> engine_;
};

}  // namespace quadrel::win32
