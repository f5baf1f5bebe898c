// The configured windows of a shell by label: made once, in the
// configuration's order, on the event-loop thread at start-up, and looked up
// from any thread afterwards. Each backend gives only how one window is made
// (Janela: its window type, with alive()).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/configuracao.h"
#include "platform/result.h"

namespace quadrel {

template <class Janela>
class JanelasDaCasca {
public:
    using Criar = std::function<Result<std::shared_ptr<Janela>>(const ConfiguracaoJanela&)>;

    // Stops at the first window that cannot be made, with its error.
    Status criar(const std::vector<ConfiguracaoJanela>& configuradas, const Criar& criar) {
        for (const ConfiguracaoJanela& config : configuradas) {
            auto janela = criar(config);
            if (!janela) return Erro{janela.mensagem()};
            std::lock_guard lock(mutex_);
            janelas_[config.rotulo] = std::move(janela).valor();
        }
        return {};
    }

    // The window with this label while it lives, else nullptr.
    std::shared_ptr<Janela> achar(std::string_view rotulo) const {
        std::lock_guard lock(mutex_);
        auto it = janelas_.find(rotulo);
        if (it == janelas_.end() || !it->second->alive()) return nullptr;
        return it->second;
    }

    void esvaziar() {
        std::lock_guard lock(mutex_);
        janelas_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<Janela>, std::less<>> janelas_;
};

}  // namespace quadrel
