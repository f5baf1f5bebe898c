// The application object: a GtkApplication whose second launches also hand
// the running copy the activation token their launcher gave them, so the
// running window may come forward on a Wayland desktop.
#pragma once

#include <gtk/gtk.h>

#include <string>

namespace quadrel::gtk {

// A new single-instance application that handles command lines.
GtkApplication* new_application(const char* id);

// The activation token that came with this command line: the
// "activation-token" of its platform data, else GTK's "desktop-startup-id";
// empty when neither did.
std::string handed_over_token(GApplicationCommandLine* command_line);

}  // namespace quadrel::gtk
