// The shared runtime for commands that may wait (a folder dialog, a large
// file): a few worker threads, started on first use, that live as long as
// the process. Tasks are never cancelled.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quadrel {

class PoolTarefas {
public:
    explicit PoolTarefas(std::size_t trabalhadores);
    ~PoolTarefas();
    PoolTarefas(const PoolTarefas&) = delete;
    PoolTarefas& operator=(const PoolTarefas&) = delete;

    void enviar(std::function<void()> tarefa);

    static PoolTarefas& compartilhado();

private:
    void trabalhar();

    std::mutex mutex_;
    std::condition_variable sinal_;
    std::deque<std::function<void()>> fila_;
    std::vector<std::thread> trabalhadores_;
    bool parar_ = false;
};

}  // namespace quadrel
