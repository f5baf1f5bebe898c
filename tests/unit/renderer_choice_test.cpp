#include <gtest/gtest.h>

#include "platform/gtk/renderer_choice.h"

namespace quadrel::gtk {
namespace {

TEST(RendererChoice, DmabufIsSwitchedOffOnlyWhereItMisbehavesAndNeverOverTheUser) {
    struct Case {
        RendererFacts facts;
        bool disable;
    };
    const Case cases[] = {
        {{false, true, false, false}, false},  // a GPU render node: keep the default
        {{false, false, false, false}, true},  // no render node: software GL
        {{false, true, true, false}, true},    // proprietary NVIDIA on X11
        {{false, true, true, true}, false},    // proprietary NVIDIA on Wayland copes
        {{true, false, false, false}, false},  // the user decided
        {{true, true, true, false}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(should_disable_dmabuf(c.facts), c.disable)
            << c.facts.user_chose << c.facts.has_render_node << c.facts.nvidia_proprietary << c.facts.wayland;
}

}  // namespace
}  // namespace quadrel::gtk
