// An application wired to the recording platform, with the compiled-in
// configuration, a main window, and stderr lines captured.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/aplicacao.h"
#include "app/contexto.h"
#include "support/recording_platform.h"

namespace quadrel::testing {

inline Configuracao compiled_configuration() {
    auto config = ler_configuracao(contexto_gerado().configuracao_json);
    if (!config) throw std::runtime_error(config.mensagem());
    return std::move(config).valor();
}

// Stands in for setup's background task (the update check, then the probe),
// so setup's other steps are tested without network or a thread left behind.
inline void sem_tarefa_de_fundo(const AppHandle&) {}

struct AppFixture {
    explicit AppFixture(std::vector<std::string> args = {"/usr/bin/orvalis-quadrel"})
        : AppFixture([](Configuracao&) {}, std::move(args)) {}
    // The compiled-in configuration as edit leaves it, e.g. with the origin
    // of a test's own loopback server.
    explicit AppFixture(const std::function<void(Configuracao&)>& edit,
                        std::vector<std::string> args = {"/usr/bin/orvalis-quadrel"}) {
        platform = std::make_shared<RecordingPlatform>();
        main_window = platform->add_window("main");
        Configuracao config = compiled_configuration();
        edit(config);
        app = std::make_shared<Aplicacao>(platform, std::move(config), std::move(args));
        app->redirecionar_erros([this](std::string_view line) { stderr_lines.emplace_back(line); });
    }

    std::vector<std::string> log() { return platform->log->snapshot(); }

    std::shared_ptr<RecordingPlatform> platform;
    std::shared_ptr<RecordingWindow> main_window;
    AppHandle app;
    std::vector<std::string> stderr_lines;
};

}  // namespace quadrel::testing
