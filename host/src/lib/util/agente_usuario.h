// The User-Agent the host's requests carry.
#pragma once

#include <string>
#include <string_view>

namespace quadrel {

// "Quadrel/0.1.12": the product token.
std::string agente_usuario(std::string_view produto, std::string_view versao);

}  // namespace quadrel
