// Spell checking while typing in the pages' text fields, with the engine's
// suggestions in its context menu. The dictionaries are the system's
// (hunspell packages); a language without one is left out by the engine.
#pragma once

#include <webkit2/webkit2.h>

namespace quadrel::gtk {

void enable_spell_checking(WebKitWebContext* context);

// The engine loads the dictionaries on the main thread as soon as it is given
// the languages, and keeps them in memory: hunspell's Portuguese one takes a
// few hundred milliseconds and some 36 MiB. Given at start, that held up the
// engine's processes and the first paint by as much; given once the page is
// there, it would cost every user the memory, typing or not. So the languages
// are given at the first key pressed in any view armed here: what is typed
// is checked, after a wait of that one load.
void enable_spell_checking_at_first_key(WebKitWebContext* context, WebKitWebView* view);

}  // namespace quadrel::gtk
