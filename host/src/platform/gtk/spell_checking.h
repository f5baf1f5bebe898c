// Spell checking while typing in the pages' text fields, with the engine's
// suggestions in its context menu. The dictionaries are the system's
// (hunspell packages); a language without one is left out by the engine.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace quadrel::gtk {

void enable_spell_checking(WebKitWebContext* context);

// The engine loads the dictionaries on the main thread as soon as it is given
// the languages: hunspell's Portuguese one takes a few hundred milliseconds,
// which, at start, held up the engine's processes and the first paint by as
// much. Nobody types before the service's page is there, so the languages are
// given a second after view has finished loading its first page that is not
// one of skipped_scheme's (the boot page's), at a priority below painting,
// or at the first key pressed in view if that comes sooner.
void enable_spell_checking_after_first_page(WebKitWebContext* context, WebKitWebView* view,
                                            const std::string& skipped_scheme);

}  // namespace quadrel::gtk
