#include "bridge/despachante.h"

namespace quadrel {

bool despachar(const AppHandle& /*app*/, platform::PageCall& /*chamada*/) {
    return false;
}

}  // namespace quadrel
