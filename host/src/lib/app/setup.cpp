#include "app/setup.h"

#include "app/argumentos.h"
#include "window/mostrar_janela.h"

namespace quadrel {

void executar_setup(const AppHandle& app) {
    if (!iniciado_minimizado(app->argumentos())) mostrar_janela(*app);
}

void tratar_segunda_instancia(const AppHandle& app, const std::vector<std::string>& /*argumentos*/,
                              const std::string& /*diretorio*/) {
    // A second launch always brings the window up, "--minimized" or not.
    mostrar_janela(*app);
}

}  // namespace quadrel
