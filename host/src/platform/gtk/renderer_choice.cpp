/*
 * Gathers facts about the GPU and the session from the environment, /dev and /proc, and turns them
 * into at most one environment variable.
 */
#include "platform/gtk/renderer_choice.h"

#include <cstdlib>
#include <filesystem>

namespace quadrel::gtk {

bool should_disable_dmabuf(const RendererFacts& facts) {
    if (facts.user_chose) return false;
    if (!facts.has_render_node) return true;
    return facts.nvidia_proprietary && !facts.wayland;
}

RendererFacts read_renderer_facts() {
    RendererFacts facts;
    // Set but empty, or set to 0, still counts as the user's choice.
    facts.user_chose = std::getenv("WEBKIT_DISABLE_DMABUF_RENDERER") != nullptr;
    facts.has_render_node = false;
    // With an error code given, a missing /dev/dri means no loop turns instead of an exception, so
    // no render node is found.
    std::error_code erro;
    for (const auto& entrada : std::filesystem::directory_iterator("/dev/dri", erro)) {
        if (entrada.path().filename().string().rfind("renderD", 0) == 0) {
            facts.has_render_node = true;
            break;
        }
    }
    facts.nvidia_proprietary = std::filesystem::exists("/proc/driver/nvidia/version", erro);
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    facts.wayland = wayland && *wayland;
    return facts;
}

void choose_renderer() {
    if (should_disable_dmabuf(read_renderer_facts())) setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
}

}  // namespace quadrel::gtk
