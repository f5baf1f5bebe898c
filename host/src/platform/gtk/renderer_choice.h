// WebKitGTK's DMA-BUF renderer shows a blank window on some GPU stacks and is
// slow without a GPU. Decide before the first WebKit call; revisit when the
// renderer copes with software GL and the proprietary NVIDIA driver on X11.
#pragma once

namespace quadrel::gtk {

struct RendererFacts {
    bool user_chose = false;      // WEBKIT_DISABLE_DMABUF_RENDERER already set
    bool has_render_node = true;  // some /dev/dri/renderD*
    bool nvidia_proprietary = false;
    bool wayland = false;
};

// Whether the DMA-BUF renderer should be switched off for these facts.
bool should_disable_dmabuf(const RendererFacts& facts);

RendererFacts read_renderer_facts();

// Sets WEBKIT_DISABLE_DMABUF_RENDERER=1 when the facts call for it; never
// overrides a value the user set.
void choose_renderer();

}  // namespace quadrel::gtk
