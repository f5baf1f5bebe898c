// The host's questions to the user (platform::Question) as a modal GTK
// message dialog over a window, its answers as mnemonic buttons, the
// refusal the default.
#pragma once

#include <gtk/gtk.h>

#include "platform/platform.h"

namespace quadrel::gtk {

// Main thread. The dialog goes with its window; answered then hears
// Dismissed.
void ask_question(GtkWindow* parent, const platform::Question& question, platform::Answered answered);

}  // namespace quadrel::gtk
