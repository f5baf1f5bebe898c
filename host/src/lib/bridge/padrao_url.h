// URL patterns of the permission grant: "scheme://host[:port]/path", where
// "*" in the path matches any run of characters. The query and the fragment
// of the page's URL never matter.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "util/url.h"

namespace quadrel {

class PadraoUrl {
public:
    static std::optional<PadraoUrl> ler(std::string_view padrao);
    bool casa(std::string_view url) const;
    const std::string& texto() const { return texto_; }

private:
    std::string texto_;
    UrlAnalisada partes_;
};

// Glob match where '*' stands for any run of characters, '/' included.
bool casa_curinga(std::string_view padrao, std::string_view texto);

}  // namespace quadrel
