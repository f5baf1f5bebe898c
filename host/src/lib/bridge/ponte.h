// Every page call enters here: the permission check first, then the window
// controls or the host's own commands. A refused call never reaches a body.
#pragma once

#include "app/aplicacao.h"
#include "bridge/permissoes.h"
#include "platform/platform.h"

namespace quadrel {

class Ponte {
public:
    Ponte(AppHandle app, Permissoes permissoes) : app_(std::move(app)), permissoes_(std::move(permissoes)) {}

    void receber(platform::PageCall chamada) const;

private:
    AppHandle app_;
    Permissoes permissoes_;
};

}  // namespace quadrel
