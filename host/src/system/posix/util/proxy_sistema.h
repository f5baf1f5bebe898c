// The proxy the desktop names for an address: the same answer the web view
// follows (GLib's proxy resolver on Linux, which reads the desktop's proxy
// settings, GNOME's or KDE's, and the environment's http_proxy, https_proxy
// and no_proxy). Asked anew for every request, so a change of the settings
// applies to the next one.
#pragma once

#include <string>

namespace quadrel {

// The proxy in the form libcurl takes ("http://host:port",
// "socks5://host:port", credentials included when the settings hold them);
// empty for a direct connection, which is also the answer when the
// resolver fails or names only kinds the client cannot speak.
std::string proxy_para(const std::string& url);

}  // namespace quadrel
