// backup_write: checks everything before touching the disk, skips a write
// that would change nothing, and replaces the file atomically.
#include <cstdlib>
#include <memory>
#include <string_view>

#include "backup/backup_commands.h"
#include "backup/base64_estrito.h"
#include "backup/caminho_relativo.h"
#include "backup/comparacao.h"
#include "backup/erro_sistema.h"
#include "backup/escrita_atomica.h"
#include "backup/mensagens.h"
#include "backup/pasta_backup.h"
#include "backup/pasta_destino.h"
#include "backup/travas_por_caminho.h"

namespace quadrel {
namespace {

// The lock's key names the file however the page spelled the folder: through
// a link to it, with a trailing separator or not. Below the folder no link is
// ever followed, so the plain names complete a unique path.
std::string chave_do_destino(const std::string& root, const std::vector<std::string>& nomes) {
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(root.c_str(), nullptr), &std::free);
    std::string chave = real ? real.get() : root;
    for (const auto& nome : nomes) chave += "/" + nome;
    return chave;
}

}  // namespace

Result<bool> backup_write(const std::string& root, const std::string& rel, const std::string& data, bool binary) {
    using namespace backup;
    if (!caminho_absoluto(root) || !pasta_existente(root)) return Erro{PASTA_NAO_ENCONTRADA};
    auto nomes = componentes_relativos(rel);
    if (!nomes) return Erro{CAMINHO_INVALIDO};

    auto trava = travas_de_escrita().travar(chave_do_destino(root, *nomes));
    auto destino = localizar_destino(root, *nomes);
    if (!destino) return Erro{destino.mensagem()};

    Destino& alvo = destino.valor();
    // A binary file that is already there is compared piece by piece with
    // the text: an unchanged one is never decoded whole.
    if (binary && alvo.erro == 0 && alvo.arquivo_existe) {
        switch (conteudo_igual_base64(alvo.pasta.get(), alvo.nome, data)) {
            case ComparacaoBase64::Igual: return false;
            case ComparacaoBase64::Invalido: return Erro{ARQUIVO_INVALIDO};
            case ComparacaoBase64::Diferente: break;
        }
    }
    std::optional<std::string> decodificado;
    if (binary) {
        decodificado = decodificar_base64(data);
        if (!decodificado) return Erro{ARQUIVO_INVALIDO};
    }
    const std::string_view conteudo = binary ? std::string_view(*decodificado) : std::string_view(data);

    if (alvo.erro != 0) return erro_do_sistema(alvo.erro);
    if (!binary && alvo.arquivo_existe && conteudo_igual(alvo.pasta.get(), alvo.nome, conteudo)) return false;
    if (auto feito = criar_pastas(alvo); !feito) return Erro{feito.mensagem()};
    if (auto feito = substituir_arquivo(alvo.pasta.get(), alvo.nome, conteudo); !feito) return Erro{feito.mensagem()};
    return true;
}

}  // namespace quadrel
