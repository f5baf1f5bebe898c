#include "util/url.h"

#include <glib.h>

#include <algorithm>
#include <cctype>

namespace quadrel {
std::string minusculas(std::string texto) {
    std::transform(texto.begin(), texto.end(), texto.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return texto;
}

namespace {

std::string ou_vazio(const char* texto) { return texto ? texto : ""; }

}  // namespace

int UrlAnalisada::porta_efetiva() const {
    if (porta >= 0) return porta;
    if (esquema == "http" || esquema == "ws") return 80;
    if (esquema == "https" || esquema == "wss") return 443;
    return -1;
}

std::string UrlAnalisada::origem() const {
    std::string texto = esquema + "://" + host;
    UrlAnalisada so_esquema;
    so_esquema.esquema = esquema;
    int padrao = so_esquema.porta_efetiva();
    if (porta >= 0 && porta != padrao) texto += ":" + std::to_string(porta);
    return texto;
}

bool mesma_origem(const UrlAnalisada& a, const UrlAnalisada& b) {
    return !a.host.empty() && a.esquema == b.esquema && a.host == b.host && a.porta_efetiva() == b.porta_efetiva();
}

std::optional<UrlAnalisada> analisar_url(std::string_view texto) {
    if (texto.find('\0') != std::string_view::npos) return std::nullopt;
    std::string copia(texto);
    GError* erro = nullptr;
    GUri* uri = g_uri_parse(copia.c_str(), G_URI_FLAGS_NONE, &erro);
    if (!uri) {
        g_clear_error(&erro);
        return std::nullopt;
    }
    UrlAnalisada url;
    url.esquema = minusculas(ou_vazio(g_uri_get_scheme(uri)));
    url.usuario = ou_vazio(g_uri_get_userinfo(uri));
    url.host = ou_vazio(g_uri_get_host(uri));
    if (url.esquema == "http" || url.esquema == "https") url.host = minusculas(url.host);
    url.porta = g_uri_get_port(uri);
    url.caminho = ou_vazio(g_uri_get_path(uri));
    if (const char* q = g_uri_get_query(uri)) url.consulta = q;
    if (const char* f = g_uri_get_fragment(uri)) url.fragmento = f;
    g_uri_unref(uri);
    return url;
}

}  // namespace quadrel
