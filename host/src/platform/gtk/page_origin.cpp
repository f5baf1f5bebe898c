#include "platform/gtk/page_origin.h"

#include "util/url.h"

namespace quadrel::gtk {

platform::PageOrigin attribute_origin(std::string_view view_uri, std::string_view reported_origin) {
    using Kind = platform::PageOrigin::Kind;
    auto url = analisar_url(view_uri);
    if (!url) return {Kind::Unknown, std::string(view_uri)};
    if (url->esquema == BOOT_SCHEME) {
        // Custom schemes have opaque origins in the engine's eyes ("null"),
        // so the document's own scheme is what can be compared.
        bool local = url->host == BOOT_HOST &&
                     (reported_origin == "null" ||
                      reported_origin == std::string(BOOT_SCHEME) + "://" + std::string(BOOT_HOST));
        return {local ? Kind::Local : Kind::Unknown, std::string(view_uri)};
    }
    if ((url->esquema == "http" || url->esquema == "https") && url->origem() == reported_origin)
        return {Kind::Remote, std::string(view_uri)};
    return {Kind::Unknown, std::string(view_uri)};
}

}  // namespace quadrel::gtk
