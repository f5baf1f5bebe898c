// Attention and coming forward on Wayland sessions, through the
// compositor's xdg-activation protocol. Wayland has no urgency hint: a
// client asks for attention by activating its own surface with a token it
// got without an input serial, and the compositor decides what that means
// (marked urgent, a "ready" notice). On an X11 display every function here
// does nothing and reports so.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "platform/result.h"

namespace quadrel::gtk {

// Whether the window lives on a Wayland display (decided at run time: the
// same program runs on X11).
bool on_wayland(GtkWindow* window);

// Main thread only. Asks the compositor to draw the user's attention to the
// shown window; never maps, raises or focuses it by itself.
Status request_wayland_attention(GtkWindow* window);

// Main thread only. The activation token a launcher or a tray host gave us
// is used by the next presentation of a window, so the compositor lets it
// come forward. Ignored on X11, where presenting needs no token.
void use_activation_token(const std::string& token);

// The XDG_ACTIVATION_TOKEN this process was launched with, read once and
// taken out of the environment so that programs started later do not
// inherit a spent token; empty when none. (GTK itself takes
// DESKTOP_STARTUP_ID, the older name, the same way.) Call it before other
// threads start.
const std::string& launch_activation_token();

}  // namespace quadrel::gtk
