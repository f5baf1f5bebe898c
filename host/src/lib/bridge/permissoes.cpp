/*
 * Turns the JSON permission table into one record per grant, with its named permission sets
 * already expanded into command names, and answers calls from those records. ler starts from the
 * window layer's sets, adds the document's, then resolves each grant's ids against both. permite
 * needs no set names: it looks for grants that cover both the window and the page's origin, and a
 * denial in one of them outweighs permission from the others.
 */
#include "bridge/permissoes.h"

#include <algorithm>
#include <map>

#include <nlohmann/json.hpp>

namespace quadrel {
namespace {

using nlohmann::json;

struct Conjunto {
    std::vector<std::string> permitidos;
    std::vector<std::string> negados;
};

// The window layer's own permission sets. The frameless window's title bar
// needs the controls; "core:default" carries only read-only queries and the
// maximise toggle of the drag region's double click.
const std::map<std::string, Conjunto, std::less<>>& conjuntos_da_janela() {
    static const std::map<std::string, Conjunto, std::less<>> conjuntos = {
        {"core:default", {{"window.is_maximized", "window.internal_toggle_maximize"}, {}}},
        {"core:window:allow-close", {{"window.close"}, {}}},
        {"core:window:allow-minimize", {{"window.minimize"}, {}}},
        {"core:window:allow-start-dragging", {{"window.start_dragging"}, {}}},
        {"core:window:allow-toggle-maximize", {{"window.toggle_maximize"}, {}}},
        {"core:window:allow-is-maximized", {{"window.is_maximized"}, {}}},
    };
    return conjuntos;
}

std::vector<std::string> lista(const json& j) {
    std::vector<std::string> itens;
    // A null in the document counts as an empty list. An item that is not a string throws, which
    // ler turns into an Erro.
    if (j.is_null()) return itens;
    for (const json& item : j) itens.push_back(item.get<std::string>());
    return itens;
}

}  // namespace

Result<Permissoes> Permissoes::ler(std::string_view documento) {
    try {
        json raiz = json::parse(documento);
        // A copy, because the document's sets are added to it and the static table must stay as it
        // is. A set in the document with the same id replaces the built-in one.
        std::map<std::string, Conjunto, std::less<>> conjuntos = conjuntos_da_janela();
        for (const auto& [id, definicao] : raiz.at("permissions").items()) {
            const json& comandos = definicao.at("commands");
            conjuntos[id] = {lista(comandos.value("allow", json::array())),
                             lista(comandos.value("deny", json::array()))};
        }

        Permissoes permissoes;
        for (const json& g : raiz.at("grants")) {
            Concessao c;
            c.janelas = lista(g.at("windows"));
            c.paginas_locais = g.at("local").get<bool>();
            for (const std::string& texto : lista(g.at("remote").at("urls"))) {
                auto padrao = PadraoUrl::ler(texto);
                // One bad pattern or unknown id fails the whole table, so no partly read grant is
                // ever returned.
                if (!padrao) return Erro{"Permissions(\"invalid remote URL pattern \\\"" + texto + "\\\"\")"};
                c.origens_remotas.push_back(std::move(*padrao));
            }
            // Expands one set into the grant c. Under the grant's "deny", even the commands the
            // set allows become denials: denying "core:window:allow-close" puts window.close in
            // negados. The set's own denials go there in both cases.
            auto aplicar = [&](const std::string& id, bool negar) -> bool {
                auto it = conjuntos.find(id);
                if (it == conjuntos.end()) return false;
                for (const auto& cmd : it->second.permitidos) (negar ? c.negados : c.permitidos).insert(cmd);
                for (const auto& cmd : it->second.negados) c.negados.insert(cmd);
                return true;
            };
            for (const std::string& id : lista(g.at("permissions")))
                if (!aplicar(id, false)) return Erro{"Permissions(\"unknown permission \\\"" + id + "\\\"\")"};
            for (const std::string& id : lista(g.value("deny", json::array())))
                if (!aplicar(id, true)) return Erro{"Permissions(\"unknown permission \\\"" + id + "\\\"\")"};
            permissoes.concessoes_.push_back(std::move(c));
        }
        return permissoes;
    } catch (const json::exception& e) {
        return Erro{std::string("Permissions(\"") + e.what() + "\")"};
    }
}

bool Permissoes::permite(std::string_view comando, std::string_view rotulo_janela,
                         const platform::PageOrigin& origem) const {
    using Kind = platform::PageOrigin::Kind;
    bool permitido = false;
    for (const Concessao& c : concessoes_) {
        // Window labels are compared whole, with no wildcard.
        if (std::find(c.janelas.begin(), c.janelas.end(), rotulo_janela) == c.janelas.end()) continue;
        bool origem_coberta =
            (origem.kind == Kind::Local && c.paginas_locais) ||
            (origem.kind == Kind::Remote &&
             std::any_of(c.origens_remotas.begin(), c.origens_remotas.end(),
                         [&](const PadraoUrl& p) { return p.casa(origem.url); }));
        if (!origem_coberta) continue;
        // Returns at once, even if an earlier grant has already set permitido. A permission only
        // sets the flag, since a later covering grant may still deny the command.
        if (c.negados.count(comando)) return false;
        if (c.permitidos.count(comando)) permitido = true;
    }
    return permitido;
}

}  // namespace quadrel
