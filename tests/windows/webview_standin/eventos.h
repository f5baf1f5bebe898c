// The handlers the program added for one event of the engine, in the order
// added, each under the token it was given back; raised on the UI thread,
// as the engine raises its events.
#pragma once

#include <wrl/client.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/win32/webview2_sdk.h"

namespace standin {

template <typename Handler>
class Eventos {
public:
    HRESULT adicionar(Handler* handler, EventRegistrationToken* token) {
        if (!handler || !token) return E_POINTER;
        token->value = ++ultimo_;
        lista_.emplace_back(token->value, Microsoft::WRL::ComPtr<Handler>(handler));
        return S_OK;
    }

    HRESULT remover(EventRegistrationToken token) {
        std::erase_if(lista_, [&](const auto& par) { return par.first == token.value; });
        return S_OK;
    }

    bool vazio() const { return lista_.empty(); }

    // A copy first: a handler may remove itself while it runs.
    template <typename Remetente, typename Argumentos>
    void disparar(Remetente* remetente, Argumentos* argumentos) {
        const auto copia = lista_;
        for (const auto& [token, handler] : copia) handler->Invoke(remetente, argumentos);
    }

private:
    std::int64_t ultimo_ = 0;
    std::vector<std::pair<std::int64_t, Microsoft::WRL::ComPtr<Handler>>> lista_;
};

}  // namespace standin
