// Work carried to the event-loop thread, written once for every backend:
// each gives only its system's two calls, the test for the loop's own
// thread and the queue to it (which never waits).
#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>

namespace quadrel {

struct LinhaPrincipal {
    bool (*nesta_linha)();
    void (*enfileirar)(std::function<void()> trabalho);

    // At once on the loop's own thread, queued from any other.
    void agora_ou_depois(std::function<void()> trabalho) const {
        if (nesta_linha()) trabalho();
        else enfileirar(std::move(trabalho));
    }

    // The answer the loop gives, asked from any thread (at once on the
    // loop's own); nullopt when it gave none: the work was dropped (the loop
    // has ended) or, with a limit, it did not come in time.
    template <class T>
    std::optional<T> perguntar(std::function<T()> pergunta,
                               std::optional<std::chrono::milliseconds> limite = std::nullopt) const {
        if (nesta_linha()) return pergunta();
        auto promessa = std::make_shared<std::promise<T>>();
        std::future<T> resposta = promessa->get_future();
        // The work alone holds the promise: dropped unrun, it breaks it, and
        // the wait below ends.
        enfileirar([promessa = std::move(promessa), pergunta = std::move(pergunta)] {
            promessa->set_value(pergunta());
        });
        if (limite && resposta.wait_for(*limite) != std::future_status::ready) return std::nullopt;
        try {
            return resposta.get();
        } catch (const std::future_error&) {
            return std::nullopt;
        }
    }
};

}  // namespace quadrel
