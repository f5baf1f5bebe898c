// The host's own page commands: name matching, argument typing, where each
// body runs, and how its result reaches the page.
#pragma once

#include "app/aplicacao.h"
#include "platform/platform.h"

namespace quadrel {

// Takes over the call and answers it when the name is one of the host's
// commands; false (the call untouched) otherwise.
bool despachar(const AppHandle& app, platform::PageCall& chamada);

}  // namespace quadrel
