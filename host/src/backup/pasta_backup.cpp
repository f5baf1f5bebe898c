// backup_pick_folder and backup_open_folder: the two commands that only
// hand the folder to the desktop.
#include "backup/backup_commands.h"
#include "backup/mensagens.h"
#include "backup/pasta_backup.h"

namespace quadrel {

std::optional<std::string> backup_pick_folder(platform::Platform& plataforma, backup::PastasEscolhidas& escolhidas) {
    auto escolhida = plataforma.pick_folder("Pasta do backup local");
    if (escolhida) escolhidas.lembrar(*escolhida);
    return escolhida;
}

Status backup_open_folder(platform::Platform& plataforma, const backup::PastasEscolhidas& escolhidas,
                          const std::string& root) {
    const auto real = escolhidas.real_de(root);
    if (!real || !backup::abrir_pasta_escolhida(*real).valido()) return Erro{backup::PASTA_NAO_ENCONTRADA};
    return plataforma.open_folder(backup::caminho_para_o_gerenciador(*real));
}

}  // namespace quadrel
