// Cookies and the pages' other data kept between runs, as a browser profile
// keeps them, so a web application's login survives a restart of the
// program, as on Linux (gtk/cookie_store.h). The engine keeps them in its
// user data folder: always the same one, %LOCALAPPDATA%\<identifier>\WebView2
// (webview_host.h), the user's alone.
#pragma once

#include <string>

namespace quadrel::win32 {

// Makes the program's own folder and the engine's folder in it the user's
// alone (one entry, the user's, not inherited from the folders above),
// before the engine makes its folder open to what the profile's folders
// let in; one an earlier run left so is closed too, when the user owns it
// and it is a folder of its own (not a link elsewhere). Returns the
// engine's folder, or empty when the system does not say where the user's
// local data is. A folder that cannot be made so is said on standard error
// and left to the engine.
std::wstring keep_website_data(const std::string& identifier);

}  // namespace quadrel::win32
