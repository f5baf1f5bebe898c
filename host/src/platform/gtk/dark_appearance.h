// The host's windows and the service's pages are dark, whatever the desktop's
// theme. The toolkit parses its whole theme again each time the preference is
// given, so the preference is made the settings' starting value: the only
// parse is then the dark one, at the settings' creation.
#pragma once

namespace quadrel::gtk {

// After gtk_init, before anything asks for the toolkit's settings.
void prefer_dark_from_the_start();

// Once the settings exist: where a settings file or the desktop said
// otherwise, the preference is given outright (at the cost of a second parse).
void insist_on_dark();

}  // namespace quadrel::gtk
