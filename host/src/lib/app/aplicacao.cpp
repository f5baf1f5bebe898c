/*
 * Builds the application's shared state around the platform, finds the main window by its label
 * and writes diagnostic lines.
 */
#include "app/aplicacao.h"

#include <iostream>

namespace quadrel {

// pastas_backup_ asks the member plataforma_, declared and so initialised before it, because the
// parameter has already been moved from.
Aplicacao::Aplicacao(std::shared_ptr<platform::Platform> plataforma, Configuracao configuracao,
                     std::vector<std::string> argumentos)
    : plataforma_(std::move(plataforma)),
      configuracao_(std::move(configuracao)),
      argumentos_(std::move(argumentos)),
      pastas_backup_(backup::arquivo_das_pastas(plataforma_->data_folder())) {}

std::shared_ptr<platform::Window> Aplicacao::janela_principal() const {
    return plataforma_->find_window(ROTULO_JANELA_PRINCIPAL);
}

void Aplicacao::escrever_erro(std::string_view linha) const {
    if (destino_erros_) {
        destino_erros_(linha);
        return;
    }
    std::cerr << linha << std::endl;
}

}  // namespace quadrel
