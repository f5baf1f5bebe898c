// The update that the background check downloaded and verified, waiting for
// the web application to ask for its installation. Kept in memory only.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quadrel {

struct AtualizacaoBaixada {
    std::string versao;
    std::string url;
    std::string assinatura;
    std::vector<std::uint8_t> pacote;
};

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
