// Spell checking while typing in the pages' text fields, with the engine's
// suggestions in its context menu, in the languages of Linux's
// (app/idiomas_ortografia.h): Brazilian Portuguese first, then the user's.
//
// The engine has no setting of its own for its spelling languages: its
// checker takes the engine's language, which the environment's options give
// (Language), and its languages settings offer the user's preferred
// languages, which the browser argument --accept-lang gives (the same list,
// in order). The engine keeps its language in its profile from the
// profile's first run; the argument holds at every start.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/webview2_sdk.h"

namespace quadrel::win32 {

// The user's display languages in order of preference, as Windows names
// them ("pt-BR", "en-US").
std::vector<std::string> user_languages();

// The spelling languages in the engine's spelling ("pt-BR", "en-US"), from
// Windows names.
std::vector<std::string> spelling_languages(const std::vector<std::string>& windows_names);

// Gives them to the options the environment will be made with: the first as
// the engine's language, all of them, in order, after whatever arguments
// the options already carry.
HRESULT give_spelling_languages(ICoreWebView2EnvironmentOptions* options, const std::vector<std::string>& languages);

}  // namespace quadrel::win32
