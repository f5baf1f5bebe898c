// The compiled-in permission table: which window, which page origins and
// which commands may use the bridge. Checked for every call before any
// command body runs.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/padrao_url.h"
#include "platform/platform.h"
#include "platform/result.h"

namespace quadrel {

class Permissoes {
public:
    static Result<Permissoes> ler(std::string_view json);

    bool permite(std::string_view comando, std::string_view rotulo_janela,
                 const platform::PageOrigin& origem) const;

private:
    struct Concessao {
        std::vector<std::string> janelas;
        bool paginas_locais = false;
        std::vector<PadraoUrl> origens_remotas;
        std::set<std::string, std::less<>> permitidos;
        std::set<std::string, std::less<>> negados;
    };
    std::vector<Concessao> concessoes_;
};

}  // namespace quadrel
