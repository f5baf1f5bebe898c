// One lock per target path, so that writes naming the same file run one
// after the other while writes to different files run side by side.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

namespace quadrel::backup {

class TravasPorCaminho {
    struct Entrada {
        std::mutex mutex;
        std::size_t usuarios = 0;  // holders and waiters; the entry goes at zero
    };
    using Mapa = std::unordered_map<std::string, std::unique_ptr<Entrada>>;
    // Elements keep their address when the map grows; iterators would not.
    using Elemento = Mapa::value_type;

public:
    // Holds the path's lock until destroyed.
    class Guarda {
    public:
        Guarda(TravasPorCaminho& dono, Elemento& elemento) : dono_(&dono), elemento_(&elemento) {}
        Guarda(Guarda&& outra) noexcept
            : dono_(std::exchange(outra.dono_, nullptr)), elemento_(outra.elemento_) {}
        Guarda(const Guarda&) = delete;
        Guarda& operator=(const Guarda&) = delete;
        Guarda& operator=(Guarda&&) = delete;
        ~Guarda() {
            if (dono_) dono_->soltar(*elemento_);
        }

    private:
        TravasPorCaminho* dono_;
        Elemento* elemento_;
    };

    Guarda travar(const std::string& caminho);

    // How many paths have an entry now: zero once no write is running.
    std::size_t entradas() const;

private:
    void soltar(Elemento& elemento);

    mutable std::mutex mapa_mutex_;
    Mapa mapa_;
};

// The process's one table for backup writes.
TravasPorCaminho& travas_de_escrita();

}  // namespace quadrel::backup
