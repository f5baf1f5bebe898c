/*
 * Carries the installed version across a restart and holds back one that did not take effect. The
 * value goes into the restarted program's environment, is taken out of it at the new start,
 * compared with the configured version and, on a mismatch, kept in the application, where later
 * offers are tested against it.
 */
#include "update/versao_instalada.h"

#include <cstdlib>

#include "app/aplicacao.h"
#include "update/versao_semantica.h"
#include "util/ambiente.h"

namespace quadrel {
namespace {

// If either text is not a semantic version, only identical text counts as equal.
bool mesma_versao(std::string_view a, std::string_view b) {
    auto va = ler_versao_semantica(a);
    auto vb = ler_versao_semantica(b);
    if (va && vb) return comparar_versoes(*va, *vb) == 0;
    return a == b;
}

}  // namespace

platform::Platform::Environment ambiente_apos_instalar(const std::string& versao_instalada) {
    return {{VARIAVEL_VERSAO_INSTALADA, versao_instalada}};
}

std::optional<std::string> tomar_versao_instalada() {
    const char* valor = std::getenv(VARIAVEL_VERSAO_INSTALADA);
    if (!valor) return std::nullopt;
    // Copied before the removal, which may invalidate the pointer getenv returned.
    std::string instalada = valor;
    remover_variavel_ambiente(VARIAVEL_VERSAO_INSTALADA);
    return instalada;
}

void conferir_versao_instalada(Aplicacao& app, const std::optional<std::string>& instalada) {
    const std::string& propria = app.configuracao().versao;
    if (!instalada || instalada->empty() || mesma_versao(*instalada, propria)) return;
    app.reter_versao(*instalada);
    app.escrever_erro("atualização sem efeito: a versão " + *instalada +
                      " foi instalada, mas o programa está na versão " + propria +
                      "; ela não será instalada de novo nesta execução");
}

bool versao_retida(const Aplicacao& app, std::string_view oferecida) {
    const auto& retida = app.versao_retida();
    return retida && mesma_versao(*retida, oferecida);
}

}  // namespace quadrel
