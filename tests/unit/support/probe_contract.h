// What the probe's tests expect of it, spelt out rather than built by the
// code under test: the boot page's error hook, the navigation, and an
// application whose service is a test's own server.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "app/configuracao.h"

namespace quadrel::testing {

inline std::string error_hook(std::string_view tipo, std::string_view detalhe) {
    return "main: evaluate_script window.mostrarErro && window.mostrarErro('" + std::string(tipo) + "', '" +
           std::string(detalhe) + "')";
}
inline std::string navigation(std::string_view url) { return "main: navigate " + std::string(url); }

inline std::function<void(Configuracao&)> with_origin(std::string origin) {
    return [origin](Configuracao& config) { config.origem_servico = origin; };
}

}  // namespace quadrel::testing
