// Spell checking while typing in the pages' text fields, with the engine's
// suggestions in its context menu. The dictionaries are the system's
// (hunspell packages); a language without one is left out by the engine.
#pragma once

#include <webkit2/webkit2.h>

namespace quadrel::gtk {

void enable_spell_checking(WebKitWebContext* context);

}  // namespace quadrel::gtk
