// The host's scripts for a window's page wait for the document they are
// meant for: a hook call made early (a quick probe failure on a slow
// machine) is not lost on a page that has not defined its hooks yet. A
// document whose last resource never arrives must not hold them for ever:
// past PRAZO_DOCUMENTO from its first bytes they run anyway. Each backend
// feeds the queue its engine's load events and gives it the two things only
// it can do: run a script in the view, and a one-shot timer of its loop.
// Used on the event-loop thread only.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace quadrel {

inline constexpr std::chrono::milliseconds PRAZO_DOCUMENTO{3000};

class FilaScripts {
public:
    struct Acoes {
        std::function<void(const std::string& script)> executar;
        // Arms the timer (replacing one still armed) to call prazo_esgotado.
        std::function<void(std::chrono::milliseconds)> armar_prazo;
        std::function<void()> desarmar_prazo;
    };

    // A window starts on its first load.
    explicit FilaScripts(Acoes acoes) : acoes_(std::move(acoes)) {}

    // Run now when a document is in place, else once it is.
    void pedir(std::string script);

    // The engine's load events, and the window's own navigation request.
    // A load that starts takes the place of the one before: that one's
    // fallback goes with it.
    void carga_iniciada();
    void documento_chegou();
    void carga_terminou();
    void prazo_esgotado();
    // The engine that held the document is gone: the scripts meant for it
    // would reach whatever document the new one shows, so they go too, and
    // the queue waits for that next load.
    void documento_perdido();

    bool carregando() const { return carregando_; }

private:
    void liberar();

    Acoes acoes_;
    bool carregando_ = true;
    bool prazo_armado_ = false;
    std::vector<std::string> pendentes_;
};

}  // namespace quadrel
