// The update that the background check downloaded and verified, waiting for
// the web application to ask for its installation. Kept in memory only.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "update/descritor_atualizacao.h"

namespace quadrel {

struct AtualizacaoBaixada {
    DescritorAtualizacao descritor;
    std::vector<std::uint8_t> pacote;
};

// The mutex is held for one test, take or replacement only: never across a
// download, a wait or a hook call.
class Pronta {
public:
    bool ocupada() const {
        std::lock_guard trava(mutex_);
        return atualizacao_.has_value();
    }

    void substituir(AtualizacaoBaixada atualizacao) {
        std::lock_guard trava(mutex_);
        atualizacao_ = std::move(atualizacao);
    }

    std::optional<AtualizacaoBaixada> tomar() {
        std::lock_guard trava(mutex_);
        std::optional<AtualizacaoBaixada> tomada = std::move(atualizacao_);
        atualizacao_.reset();
        return tomada;
    }

private:
    mutable std::mutex mutex_;
    std::optional<AtualizacaoBaixada> atualizacao_;
};

}  // namespace quadrel
