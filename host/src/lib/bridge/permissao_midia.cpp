/*
 * Decides media requests from the listed origins and the answers remembered so far. Queries and
 * updates first resolve the page address through origem_autorizada, whose result is the key into
 * respostas_. What lembrar stores there is what consultar and algum_permitido later read.
 */
#include "bridge/permissao_midia.h"

#include "util/url.h"

namespace quadrel {

PermissoesMidia::PermissoesMidia(std::vector<std::string> origens) : origens_(std::move(origens)) {}

std::optional<std::string> PermissoesMidia::origem_autorizada(std::string_view endereco) const {
    auto pagina = analisar_url(endereco);
    if (!pagina) return std::nullopt;
    for (const auto& origem : origens_) {
        auto autorizada = analisar_url(origem);
        // Returns the listed entry's origin, so that reading and storing answers share one key. An
        // entry that does not parse is passed over.
        if (autorizada && mesma_origem(*pagina, *autorizada)) return autorizada->origem();
    }
    return std::nullopt;
}

DecisaoMidia PermissoesMidia::consultar(const PedidoMidia& pedido) const {
    // Without this, a request naming no device would pass the allowed test below as soon as its
    // origin had an entry.
    if (!pedido.camera && !pedido.microfone) return DecisaoMidia::Negar;
    auto origem = origem_autorizada(pedido.endereco);
    if (!origem) return DecisaoMidia::Negar;
    auto it = respostas_.find(*origem);
    if (it == respostas_.end()) return DecisaoMidia::Perguntar;
    const Respostas& r = it->second;
    // A device the user refused stays refused for the run, also when it
    // comes again together with one that was allowed.
    if ((pedido.camera && r.camera == false) || (pedido.microfone && r.microfone == false)) return DecisaoMidia::Negar;
    if ((!pedido.camera || r.camera == true) && (!pedido.microfone || r.microfone == true))
        return DecisaoMidia::Permitir;
    // Reached when a requested device has no answer yet: with the camera allowed and the
    // microphone unanswered, a request for both asks again.
    return DecisaoMidia::Perguntar;
}

void PermissoesMidia::lembrar(const PedidoMidia& pedido, bool permitido) {
    auto origem = origem_autorizada(pedido.endereco);
    if (!origem) return;
    Respostas& r = respostas_[*origem];
    // Only the requested devices are written, so an earlier answer for the other one stays.
    if (pedido.camera) r.camera = permitido;
    if (pedido.microfone) r.microfone = permitido;
}

bool PermissoesMidia::algum_permitido(std::string_view endereco) const {
    auto origem = origem_autorizada(endereco);
    if (!origem) return false;
    auto it = respostas_.find(*origem);
    return it != respostas_.end() && (it->second.camera == true || it->second.microfone == true);
}

std::string PermissoesMidia::pergunta(const PedidoMidia& pedido) {
    auto pagina = analisar_url(pedido.endereco);
    std::string quem = pagina ? pagina->origem() : pedido.endereco;
    const char* o_que = pedido.camera && pedido.microfone ? "a câmera e o microfone"
                        : pedido.camera                   ? "a câmera"
                                                          : "o microfone";
    return "Permitir que " + quem + " use " + o_que + "?";
}

}  // namespace quadrel
