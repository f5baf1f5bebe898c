// The application handle: what every hook, command and background job reaches
// the desktop and the shared state through. Shared by pointer; clones are
// cheap and outlive no one, since the process ends with the event loop.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/configuracao.h"
#include "backup/pastas_escolhidas.h"
#include "deeplink/nativo/convite_pendente.h"
#include "navigation/retorno_pagina.h"
#include "platform/platform.h"
#include "update/pronta.h"

namespace quadrel {

inline constexpr std::string_view ROTULO_JANELA_PRINCIPAL = "main";

class Aplicacao {
public:
    Aplicacao(std::shared_ptr<platform::Platform> plataforma, Configuracao configuracao,
              std::vector<std::string> argumentos);

    platform::Platform& plataforma() const { return *plataforma_; }
    const Configuracao& configuracao() const { return configuracao_; }
    const std::vector<std::string>& argumentos() const { return argumentos_; }

    Pronta& pronta() { return pronta_; }
    nativo::ConvitePendente& convite_pendente() { return convite_pendente_; }
    RetornoPagina& retorno_pagina() { return retorno_pagina_; }
    // The backup folders the user picked, kept in the platform's data folder.
    backup::PastasEscolhidas& pastas_backup() { return pastas_backup_; }

    // A version an installation put in place without the program reaching
    // it; never installed again this run. Set before any thread starts, read
    // only afterwards.
    const std::optional<std::string>& versao_retida() const { return versao_retida_; }
    void reter_versao(std::string versao) { versao_retida_ = std::move(versao); }

    // The main window, looked up anew on every call; nullptr when missing.
    std::shared_ptr<platform::Window> janela_principal() const;

    // The host's only diagnostic channel: one line on the standard error stream.
    void escrever_erro(std::string_view linha) const;
    void redirecionar_erros(std::function<void(std::string_view)> destino) {
        destino_erros_ = std::move(destino);
    }

    // Process-wide flags, named in upper case as such; the atomic type is what
    // says they change. Both are read and set on the main thread.
    // Set once by the "Sair" menu item; from then on a close is a close.
    std::atomic<bool> SAINDO{false};
    // Set by the first intercepted close, whether or not the notice showed.
    std::atomic<bool> AVISO_BANDEJA_MOSTRADO{false};

private:
    std::shared_ptr<platform::Platform> plataforma_;
    Configuracao configuracao_;
    std::vector<std::string> argumentos_;
    Pronta pronta_;
    nativo::ConvitePendente convite_pendente_;
    std::optional<std::string> versao_retida_;
    RetornoPagina retorno_pagina_;
    backup::PastasEscolhidas pastas_backup_;
    std::function<void(std::string_view)> destino_erros_;
};

using AppHandle = std::shared_ptr<Aplicacao>;

}  // namespace quadrel
