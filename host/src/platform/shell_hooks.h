// What a desktop shell calls back into the host: each backend's shell takes
// the same hooks, which the program assembles once (app/ganchos_casca.h).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace quadrel::platform {

struct ShellHooks {
    // Once, on the main thread, when the event loop is ready and the windows exist.
    std::function<void()> setup;
    // A later launch handed over its arguments and working directory.
    std::function<void(const std::vector<std::string>& args, const std::string& cwd)> second_launch;
    std::function<bool(Window&, WindowEvent)> window_event;
    std::function<void(PageCall)> page_call;
    // For each window by its label, when it is made.
    std::function<PageEvents(const std::string& label)> page_events;
    DownloadEvents downloads;

    // What a backend's window hands its calls and events to: these hooks as
    // they are when each comes.
    std::function<void(PageCall)> page_call_sink() const {
        return [this](PageCall call) {
            if (page_call) page_call(std::move(call));
        };
    }
    std::function<bool(Window&, WindowEvent)> window_event_sink() const {
        return [this](Window& window, WindowEvent event) { return window_event && window_event(window, event); };
    }
};

}  // namespace quadrel::platform
