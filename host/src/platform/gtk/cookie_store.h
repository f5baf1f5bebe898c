// Cookies kept between runs, as a browser profile keeps them, so a web
// application's login survives a restart of the program.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace quadrel::gtk {

// Where the engine keeps the program's website data (local storage and the
// rest): $XDG_DATA_HOME/<program name>.
std::string website_data_folder();

// Makes that folder and the engine's cache folder ($XDG_CACHE_HOME/<program
// name>) the user's alone (0700), then gives the engine a persistent cookie
// store in the data folder. Session cookies
// (no expiry) still end with the program: the store never writes them.
// Must run before the first page loads. A folder that cannot be made leaves
// cookies in memory for this run, and says so on stderr.
void keep_cookies(WebKitWebContext* context);

}  // namespace quadrel::gtk
