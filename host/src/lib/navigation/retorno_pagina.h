// What the main window goes back to once it had to fall back to the boot
// page: the address it could not load, or the one its ended page showed. The
// probe takes it when the service answers. Behind its own mutex, held for a
// single store or take.
#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <string>

namespace quadrel {

// More quick falls than this within JANELA_QUEDAS and the boot page's card
// stays until the user retries, instead of the page being brought back
// again and again.
inline constexpr std::size_t MAXIMO_QUEDAS_SEGUIDAS = 3;
inline constexpr std::chrono::seconds JANELA_QUEDAS{60};

class RetornoPagina {
public:
    using Relogio = std::chrono::steady_clock;

    // Only web addresses are kept: the boot page is where the window goes
    // anyway.
    void guardar(const std::string& endereco);
    // Empties the state; an empty state yields the empty text.
    std::string tomar();

    // Counts one fall; false once there were more than the limit within the
    // window, so the caller stops bringing the page back by itself.
    bool registrar_queda(Relogio::time_point agora = Relogio::now());

    // Whether the boot page's error card is what the window shows: set when
    // the host hands the page an error, cleared when a probe run starts.
    void marcar_cartao(bool exibido) { cartao_.store(exibido); }
    bool cartao_exibido() const { return cartao_.load(); }

private:
    std::mutex mutex_;
    std::string endereco_;
    std::deque<Relogio::time_point> quedas_;
    std::atomic<bool> cartao_{false};
};

}  // namespace quadrel
