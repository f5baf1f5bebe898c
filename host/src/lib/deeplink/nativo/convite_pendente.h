// The room path of a link that is waiting for the service to answer. There is
// at most one: a newer link replaces an older one.
#pragma once

#include <mutex>
#include <optional>
#include <string>

namespace quadrel::nativo {

class ConvitePendente {
public:
    void guardar(std::string caminho) {
        std::lock_guard trava(mutex_);
        caminho_ = std::move(caminho);
    }

    // Empties the state; an empty state yields the empty text.
    std::string tomar() {
        std::lock_guard trava(mutex_);
        std::string caminho = caminho_.value_or("");
        caminho_.reset();
        return caminho;
    }

    std::optional<std::string> espiar() const {
        std::lock_guard trava(mutex_);
        return caminho_;
    }

private:
    mutable std::mutex mutex_;
    std::optional<std::string> caminho_;
};

}  // namespace quadrel::nativo
