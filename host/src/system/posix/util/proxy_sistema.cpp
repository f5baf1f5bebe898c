#include "system/posix/util/proxy_sistema.h"

#include <gio/gio.h>

#include <memory>
#include <string_view>

namespace quadrel {
namespace {

// GLib's names for what libcurl understands. "socks" is the desktop's
// unversioned SOCKS setting; version 5 speaks for both.
std::string para_curl(std::string_view proxy) {
    for (std::string_view esquema : {"http://", "https://", "socks4://", "socks4a://", "socks5://", "socks5h://"})
        if (proxy.starts_with(esquema)) return std::string(proxy);
    if (proxy.starts_with("socks://")) return "socks5://" + std::string(proxy.substr(8));
    return {};
}

}  // namespace

std::string proxy_para(const std::string& url) {
    GProxyResolver* resolvedor = g_proxy_resolver_get_default();  // owned by GLib
    if (!resolvedor) return {};
    GError* erro_cru = nullptr;
    const std::unique_ptr<gchar*, decltype(&g_strfreev)> proxies(
        g_proxy_resolver_lookup(resolvedor, url.c_str(), nullptr, &erro_cru), &g_strfreev);
    const std::unique_ptr<GError, decltype(&g_error_free)> erro(erro_cru, &g_error_free);
    // The first entry the client can use; "direct://" ends the list's say.
    for (gchar** p = proxies.get(); p && *p; ++p) {
        const std::string_view proxy(*p);
        if (proxy == "direct://") break;
        std::string escolhido = para_curl(proxy);
        if (!escolhido.empty()) return escolhido;
    }
    return {};
}

}  // namespace quadrel
