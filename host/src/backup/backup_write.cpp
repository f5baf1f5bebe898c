// backup_write: checks everything before touching the disk, skips a write
// that would change nothing, and replaces the file atomically.
#include <optional>
#include <string_view>
#include <vector>

#include "backup/backup_commands.h"
#include "backup/base64_estrito.h"
#include "backup/caminho_relativo.h"
#include "backup/chave_destino.h"
#include "backup/comparacao.h"
#include "backup/erro_sistema.h"
#include "backup/escrita_atomica.h"
#include "backup/mensagens.h"
#include "backup/pasta_backup.h"
#include "backup/pasta_destino.h"
#include "backup/travas_por_caminho.h"

namespace quadrel {
namespace {

// How "dados" holds the file: the text itself, the Base64 text of the bytes,
// or the bytes already decoded from such a text.
enum class Forma { Texto, Base64, Bytes };

Result<bool> escrever(const backup::PastasEscolhidas& escolhidas, const std::string& root, const std::string& rel,
                      std::string_view dados, Forma forma) {
    using namespace backup;
    // Only a folder the user picked, opened once: every later step is taken
    // relative to this handle, so swapping the folder for a link meanwhile
    // moves nothing out of it.
    const auto real = escolhidas.real_de(root);
    if (!real) return Erro{PASTA_NAO_ENCONTRADA};
    Descritor raiz = abrir_pasta_escolhida(*real);
    if (!raiz.valido()) return Erro{PASTA_NAO_ENCONTRADA};
    auto nomes = componentes_relativos(rel);
    if (!nomes) return Erro{CAMINHO_INVALIDO};

    auto trava = travas_de_escrita().travar(chave_do_destino(*real, *nomes));
    auto destino = localizar_destino(std::move(raiz), *nomes);
    if (!destino) return Erro{destino.mensagem()};

    Destino& alvo = destino.valor();
    const bool base64 = forma == Forma::Base64;
    // A binary file that is already there is compared piece by piece with
    // the text: an unchanged one is never decoded whole.
    if (base64 && alvo.erro == 0 && alvo.arquivo_existe) {
        switch (conteudo_igual_base64(alvo.pasta.get(), alvo.nome, dados)) {
            case ComparacaoBase64::Igual: return false;
            case ComparacaoBase64::Invalido: return Erro{ARQUIVO_INVALIDO};
            case ComparacaoBase64::Diferente: break;
        }
    }
    std::optional<std::string> decodificado;
    if (base64) {
        decodificado = decodificar_base64(dados);
        if (!decodificado) return Erro{ARQUIVO_INVALIDO};
    }
    const std::string_view conteudo = base64 ? std::string_view(*decodificado) : dados;

    if (alvo.erro != 0) return erro_do_sistema(alvo.erro);
    if (!base64 && alvo.arquivo_existe && conteudo_igual(alvo.pasta.get(), alvo.nome, conteudo)) return false;
    QUADREL_TRY(criar_pastas(alvo));
    QUADREL_TRY(substituir_arquivo(alvo.pasta.get(), alvo.nome, conteudo));
    return true;
}

}  // namespace

Result<bool> backup_write(const backup::PastasEscolhidas& escolhidas, const std::string& root, const std::string& rel,
                          const std::string& data, bool binary) {
    return escrever(escolhidas, root, rel, data, binary ? Forma::Base64 : Forma::Texto);
}

Result<bool> backup_write_decoded(const backup::PastasEscolhidas& escolhidas, const std::string& root,
                                  const std::string& rel, std::string_view bytes) {
    return escrever(escolhidas, root, rel, bytes, Forma::Bytes);
}

}  // namespace quadrel
