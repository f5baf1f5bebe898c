// The host's hooks as every shell takes them: setup, second launch, window
// events, page calls, page events and downloads, each routed to its Part.
#pragma once

#include <memory>

#include "app/aplicacao.h"
#include "bridge/ponte.h"
#include "platform/shell_hooks.h"

namespace quadrel {

platform::ShellHooks ganchos_do_host(const std::shared_ptr<Aplicacao>& app, const std::shared_ptr<Ponte>& ponte);

}  // namespace quadrel
