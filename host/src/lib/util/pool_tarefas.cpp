/*
 * Runs queued tasks on a fixed set of threads. One mutex guards the queue and the stop flag, and
 * the condition variable wakes workers when either changes.
 */
#include "util/pool_tarefas.h"

namespace quadrel {

PoolTarefas::PoolTarefas(std::size_t trabalhadores) {
    for (std::size_t i = 0; i < trabalhadores; ++i) trabalhadores_.emplace_back([this] { trabalhar(); });
}

PoolTarefas::~PoolTarefas() {
    {
        std::lock_guard trava(mutex_);
        parar_ = true;
    }
    sinal_.notify_all();
    for (auto& t : trabalhadores_) t.join();
}

void PoolTarefas::enviar(std::function<void()> tarefa) {
    {
        std::lock_guard trava(mutex_);
        fila_.push_back(std::move(tarefa));
    }
    sinal_.notify_one();
}

void PoolTarefas::trabalhar() {
    for (;;) {
        std::function<void()> tarefa;
        {
            std::unique_lock trava(mutex_);
            sinal_.wait(trava, [this] { return parar_ || !fila_.empty(); });
            // Stopping alone does not end a worker: it leaves once the queue is empty too, so the
            // destructor waits for queued tasks.
            if (fila_.empty()) return;
            tarefa = std::move(fila_.front());
            fila_.pop_front();
        }
        // Runs outside the lock, so other workers proceed and a task may itself call enviar. An
        // exception must not leave a task, or the process terminates.
        tarefa();
    }
}

PoolTarefas& PoolTarefas::compartilhado() {
    // Enough for a folder dialog waiting on the user while writes go on.
    static auto* pool = new PoolTarefas(4);
    return *pool;
}

}  // namespace quadrel
