// Camera and microphone for the web application's calls: which pages may ask
// the user at all, and the user's answers for the rest of the run. Every
// other page, and every other engine permission, gets a refusal unasked.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quadrel {

enum class DecisaoMidia { Permitir, Negar, Perguntar };

struct PedidoMidia {
    std::string endereco;  // the address of the document shown in the window
    bool camera = false;
    bool microfone = false;
};

class PermissoesMidia {
public:
    // origens: the only origins that may ask, written scheme://host[:port].
    explicit PermissoesMidia(std::vector<std::string> origens);

    // Whether the document at this address may ask at all.
    bool pode_perguntar(std::string_view endereco) const { return origem_autorizada(endereco).has_value(); }
    DecisaoMidia consultar(const PedidoMidia& pedido) const;
    // The user's answer, for every device the request named, until the end
    // of the run. Ignored for a page that may not ask.
    void lembrar(const PedidoMidia& pedido, bool permitido);
    // Whether the page's origin was allowed a device this run: then it may
    // also read the devices' names to let the user choose among them.
    bool algum_permitido(std::string_view endereco) const;

    // The question the dialog asks, naming the origin and the devices.
    static std::string pergunta(const PedidoMidia& pedido);

private:
    struct Respostas {
        std::optional<bool> camera;
        std::optional<bool> microfone;
    };
    std::optional<std::string> origem_autorizada(std::string_view endereco) const;

    std::vector<std::string> origens_;
    std::map<std::string, Respostas, std::less<>> respostas_;
};

}  // namespace quadrel
