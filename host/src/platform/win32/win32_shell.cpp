#include "platform/win32/win32_shell.h"

#include <objbase.h>
#include <shellapi.h>
#include <shobjidl.h>

#include <algorithm>
#include <thread>

#include "app/ambiente_reinicio.h"
#include "platform/win32/autostart.h"
#include "platform/win32/boot_scheme.h"
#include "platform/win32/cookie_store.h"
#include "platform/win32/default_handler.h"
#include "platform/win32/downloads.h"
#include "platform/win32/file_manager.h"
#include "platform/win32/folder_picker.h"
#include "platform/win32/main_thread.h"
#include "platform/win32/registry.h"
#include "platform/win32/url_scheme_registration.h"
#include "platform/win32/webview_host.h"
#include "system/win32/util/handle.h"
#include "system/win32/util/texto_largo.h"

namespace quadrel::win32 {
namespace {

// The icon resource the program's resource script gives the executable.
constexpr int APPLICATION_ICON = 1;

std::string working_folder() {
    const DWORD n = ::GetCurrentDirectoryW(0, nullptr);
    std::wstring folder(n, L'\0');
    folder.resize(::GetCurrentDirectoryW(n, folder.data()));
    return utf8_de_largo(folder);
}

}  // namespace

void take_identity(const std::string& identifier) {
    // Refused, the taskbar groups the windows by the program's path instead.
    (void)::SetCurrentProcessExplicitAppUserModelID(largo_de_utf8(identifier).c_str());
}

std::vector<std::string> command_line_arguments() {
    int count = 0;
    wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> args;
    for (int i = 0; arguments && i < count; ++i) args.push_back(utf8_de_largo(arguments[i]));
    if (arguments) ::LocalFree(arguments);
    return args;
}

// A program without a console: what it tells the user is also written where
// a parent that reads the error stream would find it.
static void write_to_standard_error(const std::string& text) {
    if (HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE); error && error != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        const std::string line = text + "\n";
        ::WriteFile(error, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    }
}

platform::ShellMade Win32Startup::make_shell(const Configuracao& config, const ContextoGerado&) {
    // Without the engine there is no page to show: say what is missing
    // rather than open an empty window.
    auto loaded = MotorWeb::carregar();
    if (!loaded) {
        write_to_standard_error(MENSAGEM_MOTOR_WEB_AUSENTE);
        avisar_motor_web_ausente(config.nome_produto);
        return {nullptr, {}};
    }
    engine_.emplace(std::move(*loaded));
    auto shell = std::make_shared<Win32Shell>(config, command_line_arguments());
    shell->set_web_engine(engine_->criar_ambiente());
    return {shell, {}};
}

void Win32Startup::report_fatal(const std::string& line) {
    write_to_standard_error(line);
    ::MessageBoxW(nullptr, largo_de_utf8(line).c_str(), L"Quadrel", MB_ICONERROR);
}

Win32Shell::Win32Shell(Configuracao config, std::vector<std::string> args)
    : config_(std::move(config)), original_args_(std::move(args)) {}

Win32Shell::~Win32Shell() { windows_.esvaziar(); }

int Win32Shell::run() {
    const std::vector<std::string>& args = original_args_;
    // Sizes follow each monitor's DPI, and the window is told when it moves
    // to another.
    ::SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    const HRESULT apartment = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    if (!start_main_thread_queue()) return 1;

    auto claimed = SingleInstance::claim(config_.identificador, Handover{args, working_folder()},
                                         [this](Handover launch) { handed_over(std::move(launch)); });
    // Without the lock the program still runs: a second copy is a lesser
    // harm than no program at all.
    if (claimed && !claimed.valor()) return 0;
    // Asked to quit with no copy running: there is nothing to end.
    if (asks_to_quit(args)) return 0;
    if (claimed) instance_ = std::move(claimed).valor();

    icon_ = ::LoadIconW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(APPLICATION_ICON));
    if (Status created = create_windows(); !created) {
        ::MessageBoxW(nullptr, largo_de_utf8(created.mensagem()).c_str(), largo_de_utf8(config_.nome_produto).c_str(),
                      MB_ICONERROR);
        return 1;
    }
    post_to_main([this] {
        if (hooks_.setup) hooks_.setup();
    });

    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    if (tray_) tray_->remove();
    windows_.esvaziar();
    instance_.reset();
    if (SUCCEEDED(apartment)) ::CoUninitialize();
    return exit_code_;
}

bool asks_to_quit(const std::vector<std::string>& args) {
    return std::find(args.begin(), args.end(), QUIT_ARGUMENT) != args.end();
}

void Win32Shell::handed_over(Handover launch) {
    // The installer's request to end the running copy it must replace: as
    // "Sair" in the tray menu, without bringing anything up first.
    if (asks_to_quit(launch.args)) {
        exit(0);
        return;
    }
    if (hooks_.second_launch) hooks_.second_launch(launch.args, launch.cwd);
}

Status Win32Shell::create_windows() {
    return windows_.criar(config_.janelas, [&](const ConfiguracaoJanela& config) {
        auto window = Win32Window::create(config, icon_, hooks_.window_event_sink());
        if (window && create_environment_) {
            WebViewSetup view;
            view.user_data_folder = keep_website_data(config_.identificador);
            view.dark = config.tema_escuro;
            view.start_url = boot_page_url(config.pagina_inicial);
            view.window_label = config.rotulo;
            view.identity = IdentidadePagina{config_.nome_produto, config_.versao, "windows"};
            if (hooks_.page_events) view.events = hooks_.page_events(config.rotulo);
            view.downloads = hooks_.downloads;
            view.page_calls = hooks_.page_call_sink();
            window.valor()->attach_view(create_environment_, std::move(view));
        }
        return window;
    });
}

HWND Win32Shell::main_window_handle() {
    if (config_.janelas.empty()) return nullptr;
    auto window = windows_.achar(config_.janelas.front().rotulo);
    return window ? window->handle() : nullptr;
}

std::shared_ptr<platform::Window> Win32Shell::find_window(std::string_view label) { return windows_.achar(label); }

void Win32Shell::show_notification(const std::string& title, const std::string& body, platform::NotificationDone done) {
    MAIN_LINE.agora_ou_depois([this, title, body, done = std::move(done)] {
        Status shown = tray_ ? tray_->show_balloon(title, body)
                             : Status(Erro{"Sem ícone na área de notificação para mostrar a notificação."});
        if (done) done(std::move(shown));
    });
}

void Win32Shell::run_on_main(std::function<void()> work) { post_to_main(std::move(work)); }

void Win32Shell::exit(int code) {
    post_to_main([this, code] {
        exit_code_ = code;
        ::PostQuitMessage(code);
    });
}

Status Win32Shell::restart(const Environment& added) {
    const std::wstring executable = own_executable();
    if (executable.empty()) return Erro{"Não foi possível localizar o executável do programa."};
    std::wstring command = quoted(executable);
    for (std::size_t i = 1; i < original_args_.size(); ++i) command += L" " + quoted(largo_de_utf8(original_args_[i]));

    // This process's environment with the additions, as the block
    // CreateProcessW takes: NAME=value texts, each ended by NUL, then NUL.
    std::vector<std::string> current;
    wchar_t* block = ::GetEnvironmentStringsW();
    for (const wchar_t* entry = block; entry && *entry; entry += wcslen(entry) + 1)
        current.push_back(utf8_de_largo(entry));
    if (block) ::FreeEnvironmentStringsW(block);
    std::vector<std::string> entries = ambiente_do_reinicio(std::move(current), added);
    // The system's rule for a block: sorted by name.
    std::stable_sort(entries.begin(), entries.end(), [](const std::string& a, const std::string& b) {
        return a.substr(0, a.find('=', 1)) < b.substr(0, b.find('=', 1));
    });
    std::wstring environment;
    for (const std::string& entry : entries) environment += largo_de_utf8(entry) + L'\0';
    environment += L'\0';

    // The new copy must find the lock free and the icon gone.
    if (tray_) tray_->remove();
    instance_.reset();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(executable.c_str(), command.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                          environment.data(), nullptr, &startup, &process)) {
        const DWORD error = ::GetLastError();
        // Back as we were: this copy goes on running.
        auto claimed = SingleInstance::claim(config_.identificador, Handover{original_args_, working_folder()},
                                             [this](Handover launch) { handed_over(std::move(launch)); });
        if (claimed && claimed.valor()) instance_ = std::move(claimed).valor();
        return Erro{"Não foi possível reiniciar o programa (erro " + std::to_string(error) + ")."};
    }
    KernelHandle(process.hThread).close();
    KernelHandle(process.hProcess).close();
    ::ExitProcess(0);
}

void Win32Shell::create_tray(const platform::TraySpec& spec, platform::TrayHandlers handlers,
                             platform::TrayReady ready) {
    auto created = Win32Tray::create(spec, std::move(handlers), icon_);
    if (created) tray_ = created.valor();
    // The seam promises the answer from the loop, never from within the call.
    post_to_main([created = std::move(created), ready = std::move(ready)]() mutable {
        if (!ready) return;
        if (created)
            ready(std::shared_ptr<platform::Tray>(created.valor()));
        else
            ready(Erro{created.mensagem()});
    });
}

Result<bool> Win32Shell::autostart_enabled() { return autostart_present(largo_de_utf8(config_.identificador)); }
Status Win32Shell::enable_autostart() {
    return enable_autostart_value(largo_de_utf8(config_.identificador), own_executable());
}
Status Win32Shell::disable_autostart() { return disable_autostart_value(largo_de_utf8(config_.identificador)); }

void Win32Shell::register_url_schemes(const std::vector<std::string>& schemes, SchemesRegistered done) {
    // A few registry writes: off the loop all the same, as the seam asks.
    std::thread([schemes, executable = own_executable(), done = std::move(done)]() mutable {
        Status registered = register_url_schemes_for_user(USER_CLASSES_KEY, executable, schemes);
        post_to_main([registered = std::move(registered), done = std::move(done)]() mutable {
            if (done) done(std::move(registered));
        });
    }).detach();
}

std::optional<std::string> Win32Shell::pick_folder(const std::string& title) {
    if (on_main_thread()) return std::nullopt;  // would hold the loop the dialog needs
    return pick_local_folder(main_window_handle(), title);
}
std::string Win32Shell::data_folder() { return utf8_de_largo(program_data_folder(config_.identificador)); }
Status Win32Shell::open_folder(const std::string& path) { return open_in_explorer(path); }
Status Win32Shell::open_outside(const std::string& url) { return open_with_registered_handler(url); }
std::string Win32Shell::download_folder() { return user_download_folder(); }

}  // namespace quadrel::win32
