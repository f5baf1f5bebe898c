// A backend's desktop shell, and what its system does at the program's
// start: each backend implements both, and the host's start-up
// (app/inicio.h), the same on every system, calls them in its own order.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/configuracao.h"
#include "app/contexto.h"
#include "platform/platform.h"
#include "platform/shell_hooks.h"

namespace quadrel::platform {

// The Platform the host talks to, with the host's hooks and the event loop.
class Shell : public Platform {
public:
    virtual void set_hooks(ShellHooks hooks) = 0;
    // Runs the event loop on this thread until the application exits;
    // returns the exit code. A later launch hands its arguments to the
    // running copy and returns at once.
    virtual int run() = 0;
};

// The shell, or none: then why, for the fatal start-up line, or nothing
// when the system has already told the user itself.
struct ShellMade {
    std::shared_ptr<Shell> shell;
    std::string failure;
};

class Startup {
public:
    virtual ~Startup() = default;
    // The process's arguments in UTF-8, the program's own path first.
    virtual std::vector<std::string> arguments() = 0;
    // Before any window: the desktop groups the windows, and shows the
    // notifications, under the application's identity.
    virtual void take_identity(const Configuracao& config) = 0;
    // What the shell needs of the system first (a display, the web engine),
    // then the shell, its windows not yet made.
    virtual ShellMade make_shell(const Configuracao& config, const ContextoGerado& context) = 0;
    // The fatal start-up line, where a parent reading the error stream and
    // this system's user see it.
    virtual void report_fatal(const std::string& line) = 0;
};

}  // namespace quadrel::platform
